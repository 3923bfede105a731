#include "geometry/ErreurCalcul.h"
#include "geometry/fctSegment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrel;

namespace {

tSegment piece(std::array<double, 12> c) {
    tSegment s;
    s.sgCoefSW = c;
    return s;
}

void attendreProche(tVct a, tVct b, double tol) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a[k], b[k], tol) << "composante " << k;
    }
}

} // namespace

TEST(Segment, PieceDroite) {
    const tSegment s = piece({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    for (double t : {0.0, 0.25, 1.0}) {
        EXPECT_EQ(ptOnSegment(s, t), (tVct{t, 0, 0}));
        EXPECT_EQ(ptTangte(s, t), (tVct{1, 0, 0}));
        EXPECT_THROW(ptRayon(s, t), ErreurCalcul) << "rayon infini sur une pièce droite";
    }
}

TEST(Segment, ParaboleDeReference) {
    const tSegment s = piece({1, 0, 0, 0, 1, 0, -0.5, 0, 0, 0, 0, 0});
    EXPECT_EQ(ptOnSegment(s, 0), (tVct{1, 0, 0}));
    EXPECT_EQ(ptTangte(s, 0), (tVct{0, 1, 0}));
    EXPECT_EQ(ptRayon(s, 0), 1.0);
    EXPECT_EQ(ptOnSegment(s, 1), (tVct{0.5, 1, 0}));
    const double r2 = std::sqrt(2.0) / 2;
    attendreProche(ptTangte(s, 1), {-r2, r2, 0}, 1e-15);
    EXPECT_NEAR(ptRayon(s, 1), 2 * std::sqrt(2.0), 1e-14);
}

TEST(Segment, TermeCubiqueSeulEtExtrapolation) {
    const tSegment s = piece({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(ptOnSegment(s, 2), (tVct{1, 2, 11}));
    try {
        ptTangte(s, 0);
        FAIL() << "0/0 doit lever une erreur";
    } catch (const ErreurCalcul& e) {
        EXPECT_NE(std::string(e.what()).find("ptTangte"), std::string::npos) << e.what();
    }
}

TEST(Segment, OrdreDesCoefficients) {
    tSegment s;
    s.sgCoefSW[4] = 1; // y of the linear term
    EXPECT_EQ(ptOnSegment(s, 0.5), (tVct{0, 0.5, 0}));
    tSegment s2;
    s2.sgCoefSW[9] = 1; // x of the cubic term
    EXPECT_EQ(ptOnSegment(s2, 0.5), (tVct{0.125, 0, 0}));
}

TEST(Segment, DepassementEstUneErreur) {
    const tSegment s = piece({0, 0, 0, 1e300, 0, 0, 0, 0, 0, 1e300, 0, 0});
    EXPECT_THROW(ptOnSegment(s, 1e10), ErreurCalcul);
}

TEST(Segment, TangenteDeBaliseAuxExtremitesSansVitesse) {
    struct Cas {
        const char* nom;
        std::array<double, 12> c;
        double t;
        tVct attendue;
    };
    const double r2 = std::sqrt(2.0) / 2;
    const Cas cas[] = {
        // Bezier handle on its anchor at the start: P'(0) = 0, P''(0) along x.
        {"début", {0, 0, 0, 0, 0, 0, 3, 0, 0, -1, 1, 0}, 0, {1, 0, 0}},
        // At the end the curve arrives against P''(1).
        {"fin", {0, 0, 0, 2, 0, 0, -1, 1, 0, 0, -2.0 / 3, 0}, 1, {r2, r2, 0}},
        // Only the cubic term: the limit runs along it at both ends.
        {"terme cubique seul", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, {0, 0, 1}},
        // A straight piece from a drawing whose end speed cancels only to
        // rounding: P'(1) is noise, the limit is the line's direction.
        {"vitesse nulle à l'arrondi près",
         {-88.6761, -87.667, 0, 0, 0, 0, -7.4765999999999906, 7.4765999999999906, 0,
          4.9844000000000364, -4.9843999999999653, 0},
         1,
         {-r2, r2, 0}},
    };
    for (const auto& c : cas) {
        const tSegment s = piece(c.c);
        attendreProche(ptTangteBalise(s, c.t), c.attendue, 1e-9);
    }
    // Where the derivative does not vanish it is ptTangte itself.
    const tSegment s = piece({1, 0, 0, 0, 1, 0, -0.5, 0, 0, 0, 0, 0});
    EXPECT_EQ(ptTangteBalise(s, 1), ptTangte(s, 1));
    EXPECT_TRUE(pieceDegeneree(piece({5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_THROW(ptTangteBalise(piece({5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0), ErreurCalcul);
}
