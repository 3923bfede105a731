// The search for the chain of fewest elements, on small graphs made by hand:
// which chain wins under each criterion, in the order the fit ranks them.
#include "geometry/fctToleranceChemin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrel::ajustement;

namespace {

// One edge: from, to, elements shorter than the minimum, elements,
// deviation, and the length of the shortest of the short elements.
struct Arc {
    std::size_t de, vers;
    int courts, elems;
    double ecart;
    double plusCourt = std::numeric_limits<double>::infinity();
};

GrapheChemin graphe(std::size_t n, const std::vector<Arc>& arcs, std::vector<double> poids) {
    GrapheChemin g;
    g.successeurs.resize(n);
    for (const Arc& a : arcs) {
        g.successeurs[a.de].push_back({a.vers, a.courts, a.elems, a.ecart, a.plusCourt});
    }
    g.poids = poids.empty() ? std::vector<double>(n, 0.0) : std::move(poids);
    return g;
}

struct Cas {
    std::string nom;
    std::size_t n;
    std::vector<Arc> arcs;
    std::vector<double> poids; // empty: all zero
    std::vector<std::size_t> attendu;
};

std::vector<Cas> cas() {
    const double proche = 0.5 * (1 + 1e-7); // within kEgaliteEcart of 0.5
    const double loin = 0.5 * (1 + 1e-5);   // not within it
    return {
        {"uneSeuleArete", 2, {{0, 1, 0, 2, 0.1}}, {}, {0, 1}},
        // Three elements in two bi-arcs beat four in one, and four in two.
        {"moinsDElements",
         4,
         {{0, 3, 0, 4, 0.1},
          {0, 1, 0, 1, 0.1},
          {0, 2, 0, 2, 0.1},
          {1, 3, 0, 2, 0.1},
          {2, 3, 0, 2, 0.1}},
         {},
         {0, 1, 3}},
        // The length floor comes first: one bi-arc with a short element loses
        // to two bi-arcs of four elements without one.
        {"plancherDeLongueurAvantLeNombre",
         3,
         {{0, 2, 1, 2, 0.1}, {0, 1, 0, 2, 0.1}, {1, 2, 0, 2, 0.1}},
         {},
         {0, 1, 2}},
        // Short elements add up along the chain: 1 + 1 loses to 0 + 1.
        {"courtsCumules",
         4,
         {{0, 1, 1, 1, 0.1}, {1, 3, 1, 1, 0.1}, {0, 2, 0, 3, 0.1}, {2, 3, 1, 3, 0.1}},
         {},
         {0, 2, 3}},
        // Short elements still cost elements: among chains of no short one,
        // the fewest elements; a floor that cannot be met everywhere still
        // leaves the shortest chain.
        {"plancherPartoutInatteignable",
         3,
         {{0, 2, 2, 2, 0.1}, {0, 1, 1, 2, 0.1}, {1, 2, 1, 2, 0.1}},
         {},
         {0, 2}},
        // Where the curve forces short elements, the chain whose shortest is
        // the longest wins before their count and the elements: two short
        // elements of 5 beat one of 0.8 in fewer elements.
        {"courtLePlusLongAvantLeCompte",
         3,
         {{0, 2, 1, 2, 0.1, 0.8}, {0, 1, 1, 2, 0.1, 5.0}, {1, 2, 1, 2, 0.1, 6.0}},
         {},
         {0, 1, 2}},
        // Among chains keeping that shortest, fewest short elements again.
        {"puisLeMoinsDeCourts",
         4,
         {{0, 1, 1, 1, 0.1, 3.0},
          {1, 3, 1, 1, 0.1, 3.0},
          {0, 2, 1, 2, 0.1, 3.0},
          {2, 3, 0, 2, 0.1},
          {0, 3, 1, 1, 0.1, 1.0}},
         {},
         {0, 2, 3}},
        // Same counts: the smaller largest deviation (0.5 against 0.6), not
        // the smaller sum (1.0 against 0.6), nor the first found.
        {"plusPetitEcartMaximal",
         4,
         {{0, 1, 0, 2, 0.6}, {1, 3, 0, 2, 0.0}, {0, 2, 0, 2, 0.5}, {2, 3, 0, 2, 0.5}},
         {},
         {0, 2, 3}},
        // Same counts and deviation: the smaller sum of inner weights, though
        // the other chain is found first.
        {"poidsDepartage",
         4,
         {{0, 1, 0, 2, 0.5}, {1, 3, 0, 2, 0.5}, {0, 2, 0, 2, 0.5}, {2, 3, 0, 2, 0.5}},
         {0, 5, 1, 0},
         {0, 2, 3}},
        // Deviations within kEgaliteEcart of each other count as equal...
        {"ecartsQuasiEgaux",
         4,
         {{0, 1, 0, 2, 0.5}, {1, 3, 0, 2, 0.5}, {0, 2, 0, 2, proche}, {2, 3, 0, 2, 0.1}},
         {0, 5, 1, 0},
         {0, 2, 3}},
        // ... and not beyond it.
        {"ecartsDistincts",
         4,
         {{0, 1, 0, 2, 0.5}, {1, 3, 0, 2, 0.5}, {0, 2, 0, 2, loin}, {2, 3, 0, 2, 0.1}},
         {0, 5, 1, 0},
         {0, 1, 3}},
        // The weights decide only among chains within the best deviation:
        // the lighter chain through 2 has a worse edge.
        {"poidsSousLePlafond",
         4,
         {{0, 1, 0, 2, 0.5}, {1, 3, 0, 2, 0.5}, {0, 2, 0, 2, 0.9}, {2, 3, 0, 2, 0.1}},
         {0, 5, 1, 0},
         {0, 1, 3}},
        // Over several hops: fewest elements is three, reached three ways;
        // the weights pick 0-1-3-5 (inner sum 4, against 5 and 6).
        {"plusieursSauts",
         6,
         {{0, 1, 0, 1, 0.1},
          {0, 2, 0, 1, 0.1},
          {1, 2, 0, 1, 0.1},
          {1, 3, 0, 1, 0.1},
          {2, 3, 0, 1, 0.1},
          {2, 4, 0, 1, 0.1},
          {3, 4, 0, 1, 0.1},
          {3, 5, 0, 1, 0.1},
          {4, 5, 0, 1, 0.1}},
         {0, 1, 2, 3, 4, 0},
         {0, 1, 3, 5}},
        {"finInjoignable", 3, {{0, 1, 0, 1, 0.1}}, {}, {}},
        {"unSeulCandidat", 1, {}, {}, {}},
    };
}

void PrintTo(const Cas& c, std::ostream* os) {
    *os << c.nom;
}

class Chemin : public ::testing::TestWithParam<Cas> {};

TEST_P(Chemin, ChaineRetenue) {
    const Cas& c = GetParam();
    EXPECT_EQ(cheminMinimal(graphe(c.n, c.arcs, c.poids)), c.attendu);
}

// The edge lists may outlast a larger stretch: lists past the last candidate,
// and edges in them toward candidates that no longer exist, are not read.
TEST_P(Chemin, ListesEnSurplusIgnorees) {
    const Cas& c = GetParam();
    GrapheChemin g = graphe(c.n, c.arcs, c.poids);
    g.successeurs.resize(c.n + 3);
    for (std::size_t i = c.n; i < c.n + 3; ++i) {
        g.successeurs[i].push_back({c.n + 7, 0, 0, 0.0});
    }
    if (c.n > 0) {
        g.successeurs[c.n - 1].push_back({c.n + 2, 0, 0, 0.0});
    }
    EXPECT_EQ(cheminMinimal(g), c.attendu);
}

std::string nomCas(const ::testing::TestParamInfo<Cas>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Graphes, Chemin, ::testing::ValuesIn(cas()), nomCas);

} // namespace
