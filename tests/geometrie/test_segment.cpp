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
