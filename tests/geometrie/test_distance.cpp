// Distances in the sketch plane from a point to segments, arcs and polylines,
// as the preview measures the deviation of a chain from its curve.
#include "geometry/fctDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace kestrel;

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(Distance, PointASegment) {
    struct Cas {
        const char* quoi;
        tVct p, a, b;
        double attendu;
    };
    const Cas cas[] = {
        {"au droit du segment", {1, 2, 0}, {0, 0, 0}, {4, 0, 0}, 2},
        {"avant le début", {-3, 4, 0}, {0, 0, 0}, {4, 0, 0}, 5},
        {"après la fin", {7, -4, 0}, {0, 0, 0}, {4, 0, 0}, 5},
        {"segment réduit à un point", {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5},
        {"z n'entre pas en compte", {1, 2, 9}, {0, 0, -3}, {4, 0, 5}, 2},
    };
    for (const Cas& c : cas) {
        EXPECT_DOUBLE_EQ(DistanceSegment(c.p, c.a, c.b), c.attendu) << c.quoi;
    }
}

TEST(Distance, BalayageEtPointsDeLArc) {
    // A quarter of the unit circle, counter-clockwise from (1, 0) to (0, 1),
    // is three quarters clockwise; a closed arc is the whole circle.
    const tVct c{0, 0, 0}, d{1, 0, 0}, f{0, 1, 0};
    EXPECT_NEAR(BalayageArc(c, d, f, 1), kPi / 2, 1e-15);
    EXPECT_NEAR(BalayageArc(c, d, f, -1), 3 * kPi / 2, 1e-15);
    EXPECT_NEAR(BalayageArc(c, d, d, 1), 2 * kPi, 1e-15);
    const tVct milieu = PointSurArc(c, d, 1, kPi / 4);
    EXPECT_NEAR(milieu[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(milieu[1], std::sqrt(0.5), 1e-15);
    const tVct horaire = PointSurArc(c, d, -1, kPi / 2);
    EXPECT_NEAR(horaire[0], 0, 1e-15);
    EXPECT_NEAR(horaire[1], -1, 1e-15);
}

TEST(Distance, PointAArc) {
    // The quarter from (2, 0) to (0, 2) about the origin, counter-clockwise,
    // and the same ends clockwise (the other three quarters).
    const tVct c{0, 0, 0}, d{2, 0, 0}, f{0, 2, 0};
    struct Cas {
        const char* quoi;
        tVct p;
        int sens;
        double attendu;
    };
    const Cas cas[] = {
        {"face à l'arc, dehors", {3, 3, 0}, 1, 3 * std::sqrt(2.0) - 2},
        {"face à l'arc, dedans", {0.5, 0.5, 0}, 1, 2 - std::sqrt(0.5)},
        {"hors de l'arc : le bout le plus proche", {-3, 0, 0}, 1, std::sqrt(13.0)},
        {"le même point face à l'arc horaire", {-3, 0, 0}, -1, 1},
        {"au centre", {0, 0, 0}, 1, 2},
    };
    for (const Cas& k : cas) {
        EXPECT_NEAR(DistanceArc(k.p, c, d, f, k.sens), k.attendu, 1e-14) << k.quoi;
    }
}

TEST(Distance, PointAPolyligne) {
    const std::vector<tVct> l{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    EXPECT_DOUBLE_EQ(DistancePolyligne({3, 1, 0}, l), 1);
    EXPECT_DOUBLE_EQ(DistancePolyligne({1, -1, 0}, l), 1);
    EXPECT_DOUBLE_EQ(DistancePolyligne({3, 4, 0}, {{0, 0, 0}}), 5);
    EXPECT_EQ(DistancePolyligne({0, 0, 0}, {}), std::numeric_limits<double>::infinity());
}
