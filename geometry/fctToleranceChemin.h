#pragma once
// The chain of fewest elements over the candidate breakpoints of a stretch,
// once the bi-arcs between them are known. Knows nothing of curves: a graph
// of ordered candidates, each edge with its element counts and deviation.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace kestrel::ajustement {

// Deviations closer than this (relative) count as equal when two chains of
// the same size are compared: the certified bounds of a bi-arc and of its
// reverse differ by the rounding of the junction search.
inline constexpr double kEgaliteEcart = 1e-6;

// Two smallest radii below the minimum radius closer than this (relative)
// are as wide: a hair wider is not worth more elements.
inline constexpr double kBandeRayon = 0.01;

inline bool memeRayon(double a, double b) {
    return std::abs(a - b) <= kBandeRayon * std::max(a, b);
}

// An edge toward a later candidate: the bi-arc's elements, those of them
// shorter than the minimum length, and its certified deviation.
struct Successeur {
    std::size_t vers = 0;
    int nbCourts = 0;
    int nbElem = 0;
    double ecart = 0.0;
    // The shortest of the elements shorter than the minimum; infinite when
    // there is none.
    double plusCourt = std::numeric_limits<double>::infinity();
    // Arcs below the minimum radius, and the smallest radius of those
    // (infinite when there is none).
    int nbSerres = 0;
    double plusSerre = std::numeric_limits<double>::infinity();
    // Arcs flatter than the largest radius (counted in nbSerres too).
    int nbPlats = 0;
};

// Candidates 0 .. n - 1 in the order of travel, n = poids.size().
struct GrapheChemin {
    // successeurs[i]: the edges leaving candidate i, toward candidates after
    // it. May hold more than n lists (kept from a larger stretch): the extra
    // ones are not read.
    std::vector<std::vector<Successeur>> successeurs;
    // Per candidate, a weight that does not depend on the direction of
    // travel, for the last tie.
    std::vector<double> poids;
};

// The chain from candidate 0 to candidate n - 1, as its candidates; empty
// when n < 2 or when n - 1 cannot be reached. Chosen by, in order: no arc
// flatter than the largest radius wherever a chain goes without one, the
// largest smallest radius among the arcs below the minimum radius, within
// kBandeRayon (a machine's limit, broken only where the curve bends tighter,
// and then as little as it allows), the longest shortest element among those shorter
// than the minimum (so that a minimum length never makes an element shorter
// than the curve forces), fewest arcs below the minimum radius, fewest
// elements shorter than the minimum, fewest elements, the smallest
// largest deviation (within kEgaliteEcart), the smallest sum of the weights
// of its inner candidates. Ties left after that go to the chain found first.
std::vector<std::size_t> cheminMinimal(const GrapheChemin& g);

} // namespace kestrel::ajustement
