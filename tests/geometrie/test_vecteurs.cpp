#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrel;

TEST(Vecteurs, OperationsRespectentLOrdreDesArguments) {
    EXPECT_EQ(vctVect({1, 0, 0}, {0, 1, 0}), (tVct{0, 0, 1}));
    EXPECT_EQ(vctVect({0, 1, 0}, {1, 0, 0}), (tVct{0, 0, -1}));
    EXPECT_EQ(vctSub({1, 2, 3}, {1, 1, 1}), (tVct{0, 1, 2}));
    EXPECT_EQ(vctAddMul({1, 0, 0}, {0, 2, 0}, 0.5), (tVct{1, 1, 0}));
    EXPECT_EQ(vctComb({1, 0, 0}, {0, 1, 0}, 0.25, 0.75), (tVct{0.25, 0.75, 0}));
    EXPECT_EQ(vctAdd({1, 2, 3}, {4, 5, 6}), (tVct{5, 7, 9}));
    EXPECT_EQ(vctMul({1, -2, 3}, 2), (tVct{2, -4, 6}));
    EXPECT_EQ(vctScal({1, 2, 3}, {4, 5, 6}), 32.0);
}

TEST(Vecteurs, NormeEtNormalisation) {
    EXPECT_EQ(Normalise({3, 4, 0}), (tVct{0.6, 0.8, 0}));
    EXPECT_EQ(Norme({3, 4, 0}), 5.0);
    EXPECT_EQ(vctNorme({3, 4, 0}), 5.0);
}

TEST(Vecteurs, NormaliserLeVecteurNulEstUneErreur) {
    EXPECT_THROW(Normalise({0, 0, 0}), ErreurCalcul);
    try {
        Normalise({0, 0, 0}, "ptTangte");
        FAIL();
    } catch (const ErreurCalcul& e) {
        EXPECT_NE(std::string(e.what()).find("ptTangte"), std::string::npos) << e.what();
    }
}

struct CasUnitaire {
    const char* nom;
    tVct v;
    bool attendu;
};

TEST(Vecteurs, Unitaire) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CasUnitaire cas[] = {
        {"axe x", {1, 0, 0}, true},
        {"3-4-5", {0.6, 0.8, 0}, true},
        {"trop long", {1.001, 0, 0}, false},
        {"trop court", {0.999, 0, 0}, false},
        {"nul", {0, 0, 0}, false},
        {"NaN", {nan, 0, 0}, false},
        {"juste dedans", {1 + 0.9e-5, 0, 0}, true},
        {"juste dehors", {1 + 1.1e-5, 0, 0}, false},
        // Both bounds are inclusive: 1 - tol and tol + 1 square exactly to the
        // bounds, the next doubles outward fall outside.
        {"borne basse", {1 - epsUnitaire, 0, 0}, true},
        {"sous la borne basse", {std::nextafter(1 - epsUnitaire, 0.0), 0, 0}, false},
        {"borne haute", {0, 0, epsUnitaire + 1}, true},
        {"sur la borne haute", {0, 0, std::nextafter(epsUnitaire + 1, 2.0)}, false},
        // The test is on the squared length: this vector's squared length is
        // one unit in the last place under the lower bound, while its length
        // rounds to the bound itself.
        {"longueur arrondie sur la borne", {0x1.fffeb074a771bp-1, 0x1.28c9eb79cb9e5p-26, 0}, false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(vctUnitaire(c.v, epsUnitaire), c.attendu) << c.nom;
    }
}
