/*
 * Checks the bi-arc and tangent-arc builders in the plane z = 0, first against figures that can be
 * worked out by hand, then against geometric properties. BiArc and BiArcRapport with equal ratios
 * must both reproduce one reference table, compared by verifierCas. Bad input takes one of two
 * routes: a tangent that is not of unit length gives a single warning and leaves the outputs as
 * they were, while a division by zero or an overflow throws ErreurCalcul with the function's name
 * in its text. Warnings arrive through an installed callback, so a test that counts them must keep
 * an Avertissements object alive during the calls.
 */
#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Both coordinates of the unit circle's point at 45 degrees, so {R2, R2, 0} serves as a junction
// on that circle and also as a unit tangent.
const double R2 = std::sqrt(2.0) / 2;

// Records the kernel's warnings for the duration of a test.
class Avertissements {
  public:
    Avertissements() {
        // The callback keeps a pointer to this object, which must therefore stay at the same
        // address until its destructor runs.
        InstallerAvertissement([this](const std::string& t) { textes.push_back(t); });
    }
    // Without this, a later warning would write into a destroyed vector. It installs nothing in
    // place of the callback, so two of these objects must not overlap: the end of one silences the
    // other.
    ~Avertissements() { InstallerAvertissement(nullptr); }
    std::vector<std::string> textes;
};

// Compares component by component, so that a failure names the axis. A tol of 0 asks for equal
// values.
void attendreVct(tVct obtenu, tVct attendu, double tol, const std::string& quoi) {
    for (int k = 0; k < 3; ++k) {
        if (tol == 0) {
            EXPECT_EQ(obtenu[k], attendu[k]) << quoi << " composante " << k;
        } else {
            EXPECT_NEAR(obtenu[k], attendu[k], tol) << quoi << " composante " << k;
        }
    }
}

// Expected figures of one element. Type 1 is an arc; type 2 is a straight piece, with radius 0 and
// the middle of its ends as centre: from (0, 0) to (1, 0) that is (0.5, 0).
struct ElemAttendu {
    int type;
    tVct ctre;
    double ray;
};

// One row of the table: both ends with their unit tangents, then the junction and the two elements
// they must give.
struct CasBiArc {
    const char* nom;
    tVct P0, T0, P1, T1;
    tVct J;
    ElemAttendu e0, e1;
    double tol; // 0: the reference values are exact to the last bit
};

// In the symmetric S, the centre (0, 2.5) is 2.5 from P0 and also from J (2, 1), since 2^2 + 1.5^2
// = 2.5^2. The last row mirrors P1 to x = -4 and keeps T0: the first circle is unchanged, but
// leaving P0 along +x the arc now turns about 307 degrees to reach J instead of 53.
const CasBiArc kCas[] = {
    {"quart de cercle",
     {1, 0, 0},
     {0, 1, 0},
     {0, 1, 0},
     {-1, 0, 0},
     {R2, R2, 0},
     {1, {0, 0, 0}, 1},
     {1, {0, 0, 0}, 1},
     1e-15},
    {"demi-cercle",
     {1, 0, 0},
     {0, 1, 0},
     {-1, 0, 0},
     {0, -1, 0},
     {0, 1, 0},
     {1, {0, 0, 0}, 1},
     {1, {0, 0, 0}, 1},
     0},
    {"droite",
     {0, 0, 0},
     {1, 0, 0},
     {2, 0, 0},
     {1, 0, 0},
     {1, 0, 0},
     {2, {0.5, 0, 0}, 0},
     {2, {1.5, 0, 0}, 0},
     0},
    {"ligne puis arc",
     {0, 0, 0},
     {1, 0, 0},
     {3, 1, 0},
     {0, 1, 0},
     {2, 0, 0},
     {2, {1, 0, 0}, 0},
     {1, {2, 1, 0}, 1},
     0},
    {"S de deux demi-cercles",
     {0, 0, 0},
     {1, 0, 0},
     {0, 2, 0},
     {1, 0, 0},
     {0, 1, 0},
     {1, {0, 0.5, 0}, 0.5},
     {1, {0, 1.5, 0}, 0.5},
     0},
    {"S symetrique",
     {0, 0, 0},
     {1, 0, 0},
     {4, 2, 0},
     {1, 0, 0},
     {2, 1, 0},
     {1, {0, 2.5, 0}, 2.5},
     {1, {4, -0.5, 0}, 2.5},
     0},
    {"fin derriere le debut",
     {0, 0, 0},
     {1, 0, 0},
     {-4, 2, 0},
     {1, 0, 0},
     {-2, 1, 0},
     {1, {0, 2.5, 0}, 2.5},
     {1, {-4, -0.5, 0}, 2.5},
     0},
};

void verifierCas(const CasBiArc& c, const tElemArc& e0, const tElemArc& e1, double tol) {
    const std::string nom = c.nom;
    attendreVct(e0.elmJonction, c.J, tol, nom + " J");
    attendreVct(e1.elmJonction, c.J, tol, nom + " J");
    // The outer ends are compared exactly whatever tol is: they must come back as the very points
    // given, not recomputed from centre and radius.
    EXPECT_EQ(e0.elmExt, c.P0) << nom;
    EXPECT_EQ(e1.elmExt, c.P1) << nom;
    EXPECT_EQ(e0.elmType, c.e0.type) << nom;
    EXPECT_EQ(e1.elmType, c.e1.type) << nom;
    attendreVct(e0.elmCtre, c.e0.ctre, tol, nom + " centre 1");
    attendreVct(e1.elmCtre, c.e1.ctre, tol, nom + " centre 2");
    EXPECT_NEAR(e0.elmRay, c.e0.ray, tol) << nom;
    EXPECT_NEAR(e1.elmRay, c.e1.ray, tol) << nom;
}

} // namespace

TEST(BiArc, CasDeReference) {
    for (const auto& c : kCas) {
        tElemArc e0, e1;
        BiArc(e0, e1, c.P0, c.T0, c.P1, c.T1);
        verifierCas(c, e0, e1, c.tol);
    }
}

TEST(BiArc, RapportEgalReproduitBiArc) {
    for (const auto& c : kCas) {
        tElemArc e0, e1;
        // Only the proportion 3 to 3 should count, so the junction is that of BiArc. Rows with tol
        // 0 are loosened to 1e-14 because this route may round differently.
        BiArcRapport(e0, e1, c.P0, c.T0, c.P1, c.T1, 3, 3);
        verifierCas(c, e0, e1, std::max(c.tol, 1e-14));
    }
}

TEST(BiArc, PointsConfondus) {
    // |P1 - P0|^2 = 1e-8 < epsGeom: both elements collapse onto P0, whatever the tangents.
    const tVct P0{5, 5, 0};
    const tVct P1{5 + 1e-4, 5, 0};
    for (tVct T1 : {tVct{1, 0, 0}, tVct{0, -1, 0}, tVct{R2, R2, 0}}) {
        tElemArc e0, e1;
        BiArc(e0, e1, P0, {0, 1, 0}, P1, T1);
        // The second element must end on P0 too, not on P1, although P1 lies 1e-4 away.
        for (const auto* e : {&e0, &e1}) {
            EXPECT_EQ(e->elmType, 2);
            EXPECT_EQ(e->elmCtre, P0);
            EXPECT_EQ(e->elmJonction, P0);
            EXPECT_EQ(e->elmExt, P0);
            EXPECT_EQ(e->elmRay, 0.0);
        }
    }
}

// Both ends and tangents belong to the unit circle, so moving the junction must leave the two arcs
// on that circle. Equal ratios put J at 45 degrees; 2 to 1 must put it further on, yet still
// before P1 at 90 degrees.
TEST(BiArc, RapportDeplaceLaJonctionSurLeCercle) {
    tElemArc e0, e1;
    BiArcRapport(e0, e1, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, 2, 1);
    for (const auto* e : {&e0, &e1}) {
        EXPECT_EQ(e->elmType, 1);
        attendreVct(e->elmCtre, {0, 0, 0}, 1e-14, "centre");
        EXPECT_NEAR(e->elmRay, 1, 1e-14);
    }
    const tVct J = e0.elmJonction;
    EXPECT_NEAR(std::hypot(J[0], J[1]), 1, 1e-14) << "J reste sur le cercle";
    EXPECT_GT(J[1], R2) << "J passe le milieu de l'arc, vers P1";
    EXPECT_GT(J[0], 0);
}

TEST(ArcTangent, CerclesEtCasDroits) {
    struct Cas {
        const char* nom;
        tVct D;
        tVct centre;
        double rayon;
    };
    const tVct P0{1, 0, 0};
    // D is the chord from P0 to the arc's end. With (-1, 1) the end is (0, 1), and with (-1, -1)
    // it is (0, -1), both on the unit circle. A chord along the tangent has no circle: the radius
    // is 0 and the centre is the chord's middle, (1, 1.5) for (0, 3).
    const Cas cas[] = {
        {"devant", {-1, 1, 0}, {0, 0, 0}, 1},
        {"derriere la tangente", {-1, -1, 0}, {0, 0, 0}, 1},
        {"le long de T", {0, 3, 0}, {1, 1.5, 0}, 0},
        {"le long de -T", {0, -3, 0}, {1, -1.5, 0}, 0},
        {"nul", {0, 0, 0}, {1, 0, 0}, 0},
    };
    for (const auto& c : cas) {
        // Starting values that no row expects, so an output left unwritten fails the test.
        tVct centre{9, 9, 9};
        double rayon = -1;
        ArcTangent(centre, rayon, P0, {0, 1, 0}, c.D);
        attendreVct(centre, c.centre, 0, c.nom);
        EXPECT_EQ(rayon, c.rayon) << c.nom;
    }
}

TEST(Avertissement, TangenteNonNormeeLaisseLesSortiesIntactes) {
    Avertissements av;
    // Values no bi-arc here would produce, type 7 among them, so any write to the checked fields
    // shows.
    const tElemArc sentinelle{7, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 42};
    struct Cas {
        const char* nom;
        tVct T0, T1;
    };
    // The row with two bad tangents must still give one warning, not two. The NaN row matters
    // because every ordered comparison with NaN is false, so a test for "too far from 1" alone
    // would let it pass.
    const Cas cas[] = {
        {"T0 trop long", {1.001, 0, 0}, {1, 0, 0}},
        {"T1 trop long", {1, 0, 0}, {1.001, 0, 0}},
        {"les deux", {1.001, 0, 0}, {0, 0.5, 0}},
        {"NaN", {std::nan(""), 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cas) {
        for (bool rapport : {false, true}) {
            av.textes.clear();
            tElemArc e0 = sentinelle, e1 = sentinelle;
            if (rapport) {
                BiArcRapport(e0, e1, {0, 0, 0}, c.T0, {3, 1, 0}, c.T1, 1, 2);
            } else {
                BiArc(e0, e1, {0, 0, 0}, c.T0, {3, 1, 0}, c.T1);
            }
            ASSERT_EQ(av.textes.size(), 1u) << c.nom << " : une seule boîte par appel";
            EXPECT_EQ(av.textes[0], "Vecteurs tangents non normés...");
            EXPECT_EQ(e0.elmCtre, sentinelle.elmCtre) << c.nom;
            EXPECT_EQ(e1.elmRay, sentinelle.elmRay) << c.nom;
            EXPECT_EQ(e1.elmType, sentinelle.elmType) << c.nom;
        }
    }
    av.textes.clear();
    tVct centre{9, 9, 9};
    double rayon = 42;
    ArcTangent(centre, rayon, {1, 0, 0}, {0, 1.001, 0}, {-1, 1, 0});
    ASSERT_EQ(av.textes.size(), 1u);
    EXPECT_EQ(av.textes[0], "Vecteur tangent non normé...");
    EXPECT_EQ(centre, (tVct{9, 9, 9}));
    EXPECT_EQ(rayon, 42);
}

TEST(ErreurCalcul, DivisionsEtDepassementsDuNoyau) {
    struct Cas {
        const char* nom;
        void (*appel)();
        const char* dansLeTexte;
    };
    // The first two rows make a divisor zero through the ratios, 1 to 0 and -1 to 1. The other two
    // overflow: the square of 1e200 would be 1e400, beyond the largest double, about 1.8e308.
    const Cas cas[] = {
        {"rapport b = 0",
         [] {
             tElemArc a, b;
             BiArcRapport(a, b, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, 1, 0);
         },
         "BiArcRapport"},
        {"beta + alpha = 0",
         [] {
             tElemArc a, b;
             BiArcRapport(a, b, {0, 0, 0}, {1, 0, 0}, {4, 2, 0}, {1, 0, 0}, -1, 1);
         },
         "BiArcRapport"},
        {"coordonnees demesurees",
         [] {
             tElemArc a, b;
             BiArc(a, b, {0, 0, 0}, {1, 0, 0}, {1e200, 1e200, 0}, {0, 1, 0});
         },
         "BiArc"},
        {"arc tangent demesure",
         [] {
             tVct c;
             double r;
             ArcTangent(c, r, {0, 0, 0}, {1, 0, 0}, {1e300, 1e300, 0});
         },
         "ArcTangent"},
    };
    for (const auto& c : cas) {
        try {
            c.appel();
            ADD_FAILURE() << c.nom << " : aucune erreur levée";
        } catch (const ErreurCalcul& e) {
            EXPECT_NE(std::string(e.what()).find(c.dansLeTexte), std::string::npos)
                << c.nom << " : " << e.what();
        }
    }
}

// Whatever the input, a bi-arc must leave P0 along T0, arrive at P1 along T1,
// and be tangent-continuous at J: checked on random inputs, seeded.
TEST(BiArc, InvariantsSurDesEntreesAleatoires) {
    // The fixed seed gives the same engine sequence on each run, so the case number in a failure
    // message can be found again.
    std::mt19937 gen(20261215);
    std::uniform_real_distribution<double> u(-10, 10);
    std::uniform_real_distribution<double> ang(-M_PI, M_PI);
    for (int i = 0; i < 2000; ++i) {
        const tVct P0{u(gen), u(gen), 0};
        const tVct P1{u(gen), u(gen), 0};
        const double a0 = ang(gen), a1 = ang(gen);
        const tVct T0{std::cos(a0), std::sin(a0), 0};
        const tVct T1{std::cos(a1), std::sin(a1), 0};
        tElemArc e0, e1;
        BiArc(e0, e1, P0, T0, P1, T1);
        for (const auto* e : {&e0, &e1}) {
            // A straight piece has no circle, so the radius checks do not apply to it.
            if (e->elmType != 1) {
                continue;
            }
            const double dJ = vctNorme(vctSub(e->elmJonction, e->elmCtre));
            const double dE = vctNorme(vctSub(e->elmExt, e->elmCtre));
            // Nearly straight arcs have very large radii, and rounding errors grow with them; the
            // tolerance follows the radius but never drops below 1e-9.
            const double echelle = std::max(1.0, e->elmRay);
            ASSERT_NEAR(dJ, e->elmRay, 1e-9 * echelle) << "cas " << i;
            ASSERT_NEAR(dE, e->elmRay, 1e-9 * echelle) << "cas " << i;
        }
        // Tangent at each outer end is perpendicular to its radius.
        if (e0.elmType == 1) {
            EXPECT_NEAR(vctScal(vctSub(P0, e0.elmCtre), T0), 0, 1e-8 * std::max(1.0, e0.elmRay));
        }
        if (e1.elmType == 1) {
            EXPECT_NEAR(vctScal(vctSub(P1, e1.elmCtre), T1), 0, 1e-8 * std::max(1.0, e1.elmRay));
        }
        // Both circles touch at J: the centres and J are collinear.
        if (e0.elmType == 1 && e1.elmType == 1) {
            const tVct a = vctSub(e0.elmCtre, e0.elmJonction);
            const tVct b = vctSub(e1.elmCtre, e1.elmJonction);
            // Sine of the angle at J between the two centres. It is 0 when they lie on the same
            // side of J and also when they lie on opposite sides, as in an S, so both shapes pass.
            const double sinus = vctNorme(vctVect(a, b)) / (vctNorme(a) * vctNorme(b));
            EXPECT_NEAR(sinus, 0, 1e-7) << "cas " << i;
        }
    }
}
