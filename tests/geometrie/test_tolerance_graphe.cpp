// The candidate graph of a stretch: where the candidates go, what an edge
// holds (checked against the certificate itself), when edges are evaluated
// and reused, and which edges the scan hands to the search for a chain.
#include "geometry/fctToleranceChemin.h"
#include "geometry/fctToleranceGraphe.h"

#include "tests/geometrie/Point3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrel;
using namespace kestrel::ajustement;

namespace {

constexpr double pi = std::numbers::pi;

using namespace kestrel::test;

tSegment piece(P3 a0, P3 a1, P3 a2, P3 a3) {
    tSegment s;
    s.sgCoefSW = {a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, a2.x, a2.y, a2.z, a3.x, a3.y, a3.z};
    return s;
}
tSegment bezier(P3 p0, P3 p1, P3 p2, P3 p3) {
    return piece(p0, (p1 - p0) * 3, (p0 - p1 * 2 + p2) * 3, (p3 - p0) + (p1 - p2) * 3);
}
// Hermite pieces through points and derivatives of a parametric curve: C1.
std::vector<tSegment> hermite(const std::function<P3(double)>& f,
                              const std::function<P3(double)>& df, double a, double b, int n) {
    std::vector<tSegment> s;
    for (int i = 0; i < n; ++i) {
        const double u0 = a + (b - a) * i / n, u1 = a + (b - a) * (i + 1) / n, h = u1 - u0;
        const P3 p0 = f(u0), p1 = f(u1), d0 = df(u0) * h, d1 = df(u1) * h;
        s.push_back(piece(p0, d0, (p1 - p0) * 3 - d0 * 2 - d1, (p0 - p1) * 2 + d0 + d1));
    }
    return s;
}
std::vector<tSegment> ellipse(double a, double b, double fin, int n) {
    return hermite(
        [=](double t) {
            return P3{a * std::cos(t), b * std::sin(t)};
        },
        [=](double t) {
            return P3{-a * std::sin(t), b * std::cos(t)};
        },
        0, fin, n);
}

struct Courbe {
    std::string nom;
    std::vector<tSegment> pieces;
    double echelle = 0; // the size the fit would give it
};
Courbe courbe(std::string nom, std::vector<tSegment> pieces) {
    double echelle = 0;
    for (const tSegment& s : pieces) {
        double e = 0;
        for (int k = 0; k < 4; ++k) {
            const auto& c = s.sgCoefSW;
            e += std::hypot(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        }
        echelle = std::max(echelle, e);
    }
    return {std::move(nom), std::move(pieces), echelle};
}

Courbe enS() {
    return courbe("enS", {bezier({0, 0}, {6, 8}, {4, -8}, {10, 0})});
}
Courbe fleur() {
    return courbe(
        "fleur",
        hermite(
            [](double a) {
                const double r = 5 + 1.5 * std::cos(5 * a);
                return P3{r * std::cos(a), r * std::sin(a)};
            },
            [](double a) {
                const double r = 5 + 1.5 * std::cos(5 * a), dr = -7.5 * std::sin(5 * a);
                return P3{dr * std::cos(a) - r * std::sin(a), dr * std::sin(a) + r * std::cos(a)};
            },
            0, 2 * pi, 10));
}
Courbe helice() {
    return courbe("helice", hermite(
                                [](double a) {
                                    return P3{std::cos(a), std::sin(a), 0.3 * a};
                                },
                                [](double a) {
                                    return P3{-std::sin(a), std::cos(a), 0.3};
                                },
                                0, 3 * pi, 5));
}
// Every bi-arc fits: a circle is its own bi-arc.
Courbe demiCercle() {
    return courbe("demiCercle", ellipse(1, 1, pi, 120));
}
// Bi-arcs reach far, but not to the end.
Courbe demiEllipse() {
    return courbe("demiEllipse", ellipse(3, 1, pi, 150));
}

Troncon entier(const Courbe& c) {
    return {0, int(c.pieces.size()) - 1};
}
std::vector<int> grille(const Courbe& c, int parPiece) {
    return std::vector<int>(c.pieces.size(), parPiece);
}
double u(const Noeud& n) {
    return n.piece + n.t;
}

void egales(const Arete& a, const Arete& b, const std::string& ou) {
    EXPECT_EQ(a.connue, b.connue) << ou;
    EXPECT_EQ(a.valide, b.valide) << ou;
    EXPECT_EQ(a.ecart, b.ecart) << ou;
    EXPECT_EQ(a.rho, b.rho) << ou;
    EXPECT_EQ(a.nbElem, b.nbElem) << ou;
    EXPECT_EQ(a.nbCourts, b.nbCourts) << ou;
}

// --- Where the candidates go ------------------------------------------------

struct CasPlacement {
    std::function<Courbe()> courbe;
    double tau;
    int parPiece;
    bool demiPas; // candidates halved between the grid's
};

void PrintTo(const CasPlacement& c, std::ostream* os) {
    *os << c.courbe().nom << " tau " << c.tau << " " << c.parPiece;
}

class Placement : public ::testing::TestWithParam<CasPlacement> {};

TEST_P(Placement, GrilleCompleteeOuLesVoisinsNeSeJoignentPas) {
    const CasPlacement& c = GetParam();
    const Courbe cb = c.courbe();
    GrapheCandidats g(cb.pieces, c.tau, 0, cb.echelle);
    const Troncon tr = entier(cb);
    g.commencer(tr);
    g.placerNoeuds(grille(cb, c.parPiece));
    const std::vector<Noeud>& noeuds = g.noeuds();
    ASSERT_GE(noeuds.size(), 2u);
    EXPECT_EQ(noeuds.front().piece, tr.premiere);
    EXPECT_EQ(noeuds.front().t, 0.0);
    EXPECT_EQ(noeuds.back().piece, tr.derniere);
    EXPECT_EQ(noeuds.back().t, 1.0);
    std::size_t horsGrille = 0;
    for (std::size_t k = 0; k < noeuds.size(); ++k) {
        const Noeud& n = noeuds[k];
        // Each candidate is the curve's point, with its unit tangent.
        const tVct P = ptOnSegment(cb.pieces[std::size_t(n.piece)], n.t);
        EXPECT_LT(norme(sub(n.P, P)), 1e-12 * cb.echelle) << k;
        EXPECT_NEAR(norme(n.T), 1.0, 1e-12) << k;
        if (n.t > 0.0 && n.t < 1.0) {
            EXPECT_LT(angleEntre(n.T, ptTangte(cb.pieces[std::size_t(n.piece)], n.t)), 1e-12);
        }
        // On the grid, or halfway, halfway again... between grid points.
        const double g0 = n.t * c.parPiece;
        horsGrille += std::abs(g0 - std::round(g0)) < 1e-9 ? 0 : 1;
        const double fin = g0 * 0x1p30;
        EXPECT_LT(std::abs(fin - std::round(fin)), 1e-3) << "candidat " << k << " t " << n.t;
        if (k == 0) {
            continue;
        }
        EXPECT_LT(u(noeuds[k - 1]), u(n)) << k;
        // Neighbours are joined, and that edge is known already.
        const std::size_t avant = g.evaluations();
        const Arete& ar = g.arete(k - 1, k);
        EXPECT_EQ(g.evaluations(), avant) << k;
        EXPECT_TRUE(ar.valide) << k;
        EXPECT_LE(ar.ecart, c.tau) << k;
    }
    // Every grid point is a candidate.
    for (int p = tr.premiere; p <= tr.derniere; ++p) {
        for (int k = 0; k < c.parPiece; ++k) {
            const double t = double(k) / c.parPiece;
            EXPECT_TRUE(std::any_of(noeuds.begin(), noeuds.end(),
                                    [&](const Noeud& n) { return n.piece == p && n.t == t; }))
                << p << " " << t;
        }
    }
    EXPECT_EQ(horsGrille > 0, c.demiPas);
}

INSTANTIATE_TEST_SUITE_P(
    Courbes, Placement,
    ::testing::Values(CasPlacement{enS, 0.5, 4, false}, CasPlacement{enS, 1e-4, 4, true},
                      CasPlacement{enS, 1e-4, 40, false}, CasPlacement{fleur, 1e-3, 4, true},
                      CasPlacement{fleur, 0.05, 8, false}, CasPlacement{helice, 1e-3, 4, false},
                      CasPlacement{helice, 1e-6, 4, true}));

// A spanned joint takes the mean of the tangents of both pieces, which a
// stretch starting at that joint does not.
TEST(PlacementAuJoint, TangenteMoyenne) {
    // Two lines meeting at 2e-6 rad, within what is spanned.
    const double a = 2e-6;
    const Courbe cb = courbe("joint", {piece({0, 0}, {1, 0}, {}, {}),
                                       piece({1, 0}, {std::cos(a), std::sin(a)}, {}, {})});
    GrapheCandidats g(cb.pieces, 1e-3, 0, cb.echelle);
    g.commencer({0, 1});
    g.placerNoeuds({2, 2});
    const auto joint = std::find_if(g.noeuds().begin(), g.noeuds().end(),
                                    [](const Noeud& n) { return n.piece == 1 && n.t == 0.0; });
    ASSERT_NE(joint, g.noeuds().end());
    EXPECT_NEAR(std::atan2(joint->T[1], joint->T[0]), a / 2, 1e-12);
    g.commencer({1, 1});
    g.placerNoeuds({2});
    EXPECT_NEAR(std::atan2(g.noeuds().front().T[1], g.noeuds().front().T[0]), a, 1e-12);
}

// --- What an edge holds, and when it is evaluated ---------------------------

TEST(Aretes, EvalueesAuBesoinUneFoisEtFideleAuCertificat) {
    const Courbe cb = fleur();
    const double tau = 0.02, lmin = 1.0;
    GrapheCandidats g(cb.pieces, tau, lmin, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    const std::vector<Noeud>& noeuds = g.noeuds();
    const Certificateur cert(cb.pieces, cb.echelle);
    std::size_t valides = 0, invalides = 0;
    for (std::size_t i = 0; i < noeuds.size(); i += 3) {
        for (std::size_t j = i + 2; j < std::min(noeuds.size(), i + 90); j += 5) {
            const std::size_t avant = g.evaluations();
            const Arete ar = g.arete(i, j);
            EXPECT_EQ(g.evaluations(), avant + 1) << i << " " << j;
            egales(g.arete(i, j), ar, "redemandee");
            EXPECT_EQ(g.evaluations(), avant + 1) << i << " " << j;
            EXPECT_TRUE(ar.connue);
            if (!ar.valide) {
                ++invalides;
                continue;
            }
            ++valides;
            // The bi-arc it names, certified again, gives its deviation.
            Elements els;
            ASSERT_TRUE(biArc(els, noeuds[i].P, noeuds[i].T, noeuds[j].P, noeuds[j].T, ar.rho));
            EXPECT_EQ(cert.certifier(noeuds[i], noeuds[j], els, tau), ar.ecart) << i << " " << j;
            EXPECT_LE(ar.ecart, tau);
            EXPECT_EQ(ar.nbElem, int(els.size()));
            int courts = 0;
            for (Element el : els) {
                completer(el);
                courts += el.e.elmLongueur < lmin ? 1 : 0;
            }
            EXPECT_EQ(ar.nbCourts, courts) << i << " " << j;
        }
    }
    EXPECT_GT(valides, 0u);
    EXPECT_GT(invalides, 0u);
}

// A second, denser placement reuses the first one's edges between the
// candidates both share, and gives the same edges as a graph placed densely
// from the start.
TEST(Aretes, SecondePasseReutiliseLaPremiere) {
    for (const Courbe& cb : {fleur(), enS(), helice()}) {
        SCOPED_TRACE(cb.nom);
        const double tau = 0.01;
        GrapheCandidats deuxPasses(cb.pieces, tau, 0.5, cb.echelle);
        deuxPasses.commencer(entier(cb));
        deuxPasses.placerNoeuds(grille(cb, 4));
        const std::vector<Noeud> premiers = deuxPasses.noeuds();
        deuxPasses.successeurs(false); // evaluates most short edges
        deuxPasses.echangerPasses();
        deuxPasses.placerNoeuds(grille(cb, 8));

        GrapheCandidats direct(cb.pieces, tau, 0.5, cb.echelle);
        direct.commencer(entier(cb));
        direct.placerNoeuds(grille(cb, 8));
        const std::vector<Noeud>& noeuds = direct.noeuds();
        ASSERT_EQ(deuxPasses.noeuds().size(), noeuds.size());
        for (std::size_t k = 0; k < noeuds.size(); ++k) {
            EXPECT_EQ(u(deuxPasses.noeuds()[k]), u(noeuds[k]));
        }
        const std::size_t e0 = deuxPasses.evaluations(), d0 = direct.evaluations();
        for (std::size_t i = 0; i < noeuds.size(); ++i) {
            for (std::size_t j = i + 1; j < std::min(noeuds.size(), i + 24); ++j) {
                egales(deuxPasses.arete(i, j), direct.arete(i, j),
                       std::to_string(i) + " -> " + std::to_string(j));
            }
        }
        EXPECT_LT(deuxPasses.evaluations() - e0, direct.evaluations() - d0);

        // Back to the first placement: its candidates and edges are intact.
        deuxPasses.echangerPasses();
        ASSERT_EQ(deuxPasses.noeuds().size(), premiers.size());
        const std::size_t e1 = deuxPasses.evaluations();
        for (std::size_t k = 0; k + 1 < premiers.size(); ++k) {
            EXPECT_EQ(u(deuxPasses.noeuds()[k]), u(premiers[k]));
            EXPECT_TRUE(deuxPasses.arete(k, k + 1).valide);
        }
        EXPECT_EQ(deuxPasses.evaluations(), e1);
    }
}

// A new stretch starts afresh: even over the same pieces, nothing placed
// before is reused.
TEST(Aretes, NouveauTronconNeReutiliseRien) {
    const Courbe cb = fleur();
    GrapheCandidats g(cb.pieces, 0.01, 0, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    g.successeurs(false);
    g.echangerPasses();
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 8));
    const std::size_t n = g.noeuds().size();
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const std::size_t avant = g.evaluations();
        g.arete(i, i + 2);
        EXPECT_EQ(g.evaluations(), avant + 1) << i;
    }
}

// --- The edges handed to the search -----------------------------------------

struct CasBalayage {
    std::function<Courbe()> courbe;
    double tau;
    bool deuxSeulement;
};

void PrintTo(const CasBalayage& c, std::ostream* os) {
    *os << c.courbe().nom << " tau " << c.tau << (c.deuxSeulement ? " deux" : "");
}

class Balayage : public ::testing::TestWithParam<CasBalayage> {};

// The edges listed from candidate i (into `vus`): each toward a later
// candidate, once, with the edge's own figures.
void verifierListe(GrapheCandidats& g, const GrapheChemin& s, std::size_t i,
                   std::vector<std::size_t>& vus) {
    const std::size_t n = g.noeuds().size();
    vus.clear();
    for (const Successeur& x : s.successeurs[i]) {
        ASSERT_GT(x.vers, i);
        ASSERT_LT(x.vers, n);
        EXPECT_EQ(std::count(vus.begin(), vus.end(), x.vers), 0) << i << " -> " << x.vers;
        vus.push_back(x.vers);
        const Arete& ar = g.arete(i, x.vers);
        EXPECT_TRUE(ar.valide) << i << " -> " << x.vers;
        EXPECT_EQ(x.nbElem, ar.nbElem);
        EXPECT_EQ(x.nbCourts, ar.nbCourts);
        EXPECT_EQ(x.ecart, ar.ecart);
    }
}

TEST_P(Balayage, AretesValidesSansDoublonEtSansTrou) {
    const CasBalayage& c = GetParam();
    const Courbe cb = c.courbe();
    GrapheCandidats g(cb.pieces, c.tau, 0.3, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    const GrapheChemin& s = g.balayage(c.deuxSeulement);
    const std::size_t n = g.noeuds().size();
    ASSERT_EQ(s.poids.size(), n);
    ASSERT_GE(s.successeurs.size(), n);
    std::vector<std::size_t> vus;
    for (std::size_t i = 0; i < n; ++i) {
        verifierListe(g, s, i, vus);
        const auto liste = [&](std::size_t j) {
            return std::size_t(std::count(vus.begin(), vus.end(), j));
        };
        if (c.deuxSeulement) {
            // Only the edges from the first candidate, all of them within
            // reach, and those to the last.
            for (std::size_t j = 1; i == 0 && j < std::min(n, kPorteeMax + 1); ++j) {
                EXPECT_EQ(liste(j), g.arete(0, j).valide ? 1u : 0u) << j;
            }
            if (i > 0) {
                EXPECT_EQ(vus.size(), liste(n - 1)) << i;
                if (i + 1 < n && i + kPorteeMax + 1 >= n) {
                    EXPECT_EQ(liste(n - 1), g.arete(i, n - 1).valide ? 1u : 0u) << i;
                }
            }
            continue;
        }
        // No edge that fits is left out while none before it fails.
        for (std::size_t j = i + 1; j < std::min(n, i + kPorteeMax + 1); ++j) {
            if (!g.arete(i, j).valide) {
                break;
            }
            EXPECT_EQ(liste(j), 1u) << i << " -> " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Courbes, Balayage,
    ::testing::Values(CasBalayage{enS, 1e-3, false}, CasBalayage{enS, 1e-3, true},
                      CasBalayage{fleur, 0.01, false}, CasBalayage{fleur, 0.01, true},
                      CasBalayage{helice, 1e-3, false}, CasBalayage{demiEllipse, 1e-3, false}));

// Where every bi-arc fits, the scan reaches the far end without trying all
// the bi-arcs on the way: a few per candidate beyond the kPorteeMax next.
TEST(BalayageLointain, JusquAuBoutSansToutEssayer) {
    const Courbe cb = demiCercle();
    GrapheCandidats g(cb.pieces, 0.01, 0, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    const std::size_t n = g.noeuds().size();
    ASSERT_GT(n, 4 * kPorteeMax);
    const std::size_t avant = g.evaluations();
    const GrapheChemin& s = g.balayage(false);
    const std::size_t essais = g.evaluations() - avant;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        EXPECT_TRUE(std::any_of(s.successeurs[i].begin(), s.successeurs[i].end(),
                                [&](const Successeur& x) { return x.vers == n - 1; }))
            << i;
    }
    // n (kPorteeMax + a few halvings) at most, where all pairs are n^2 / 2.
    const double parCandidat = double(kPorteeMax) + 4 * std::log2(double(n));
    EXPECT_LE(double(essais), double(n) * parCandidat);
}

// Where bi-arcs reach far but not to the end, the scan finds where they
// stop fitting: the farthest it lists fits, the next one does not.
TEST(BalayageLointain, BorneDeLaPortee) {
    const Courbe cb = demiEllipse();
    GrapheCandidats g(cb.pieces, 1e-3, 0, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    const std::size_t n = g.noeuds().size();
    const GrapheChemin& s = g.balayage(false);
    std::size_t lointains = 0;
    for (std::size_t i = 0; i + kPorteeMax + 1 < n; ++i) {
        bool toutes = true;
        for (std::size_t j = i + 1; j <= i + kPorteeMax && toutes; ++j) {
            toutes = g.arete(i, j).valide;
        }
        if (!toutes) {
            continue;
        }
        ++lointains;
        const auto& l = s.successeurs[i];
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const Successeur& x) {
            return x.vers >= i + kPorteeMax && (x.vers + 1 == n || !g.arete(i, x.vers + 1).valide);
        })) << i;
    }
    EXPECT_GT(lointains, 0u);
}

// --- The edges of the chains of fewest elements -----------------------------

// A line, then a quarter circle leaving along it: chains whose bi-arcs of one
// element (lines) weigh less than the others.
Courbe ligneEtQuart() {
    std::vector<tSegment> pieces{bezier({-3, 0}, {-2, 0}, {-1, 0}, {0, 0})};
    for (const tSegment& s : hermite(
             [](double a) {
                 return P3{std::sin(a), 1 - std::cos(a)};
             },
             [](double a) {
                 return P3{std::cos(a), std::sin(a)};
             },
             0, pi / 2, 3)) {
        pieces.push_back(s);
    }
    return courbe("ligneEtQuart", pieces);
}

struct CasCourtes {
    std::function<Courbe()> courbe;
    double tau;
    int parPiece;
    // False where the probes bound too loosely and the scan takes over.
    bool moinsDeCertificats = true;
};

void PrintTo(const CasCourtes& c, std::ostream* os) {
    *os << c.courbe().nom << " tau " << c.tau << " x" << c.parPiece;
}

class ChainesCourtes : public ::testing::TestWithParam<CasCourtes> {};

// Without machine limits, the search is handed only the edges that may lie
// on a chain of fewest elements, found from probes, and only those are
// certified. Its chain has no more elements than the one over every edge the
// scan finds, and as many gives no larger deviation; fewer bi-arcs are
// certified, except where the probes bound too loosely (a long stretch of few
// elements) and the scan takes over.
TEST_P(ChainesCourtes, PasPlusDElementsQueLeBalayage) {
    const CasCourtes& c = GetParam();
    const Courbe cb = c.courbe();
    auto graphe = [&](GrapheCandidats& g) {
        g.commencer(entier(cb));
        g.placerNoeuds(grille(cb, c.parPiece));
    };
    struct Bilan {
        int elems = 0;
        double ecart = 0;
    };
    auto bilan = [](GrapheCandidats& g, const std::vector<std::size_t>& chemin) {
        Bilan b;
        for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
            const Arete& ar = g.arete(chemin[k], chemin[k + 1]);
            EXPECT_TRUE(ar.valide);
            b.elems += ar.nbElem;
            b.ecart = std::max(b.ecart, ar.ecart);
        }
        return b;
    };
    GrapheCandidats court(cb.pieces, c.tau, 0, cb.echelle), tout(cb.pieces, c.tau, 0, cb.echelle);
    graphe(court);
    graphe(tout);
    const std::size_t n = court.noeuds().size();
    const std::size_t c0 = court.certifications(), t0 = tout.certifications();
    const GrapheChemin& s = court.successeurs(false);
    const std::size_t certifiees = court.certifications() - c0;
    std::vector<std::size_t> vus;
    for (std::size_t i = 0; i < n; ++i) {
        verifierListe(court, s, i, vus);
    }
    const std::vector<std::size_t> chemin = cheminMinimal(s);
    const std::vector<std::size_t> reference = cheminMinimal(tout.balayage(false));
    const std::size_t toutes = tout.certifications() - t0;
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(chemin.empty());
    EXPECT_EQ(chemin.front(), 0u);
    EXPECT_EQ(chemin.back(), n - 1);
    const Bilan b = bilan(court, chemin), r = bilan(tout, reference);
    EXPECT_LE(b.elems, r.elems);
    if (b.elems == r.elems) {
        EXPECT_LE(b.ecart, r.ecart * (1 + kEgaliteEcart));
    }
    if (c.moinsDeCertificats) {
        EXPECT_LT(certifiees, toutes);
    }
}

// Looking only for a chain of one or two bi-arcs, the search takes the same
// chain as the scan from the start and to the end, and evaluates no more
// edges: only those of candidates both scans reach, whose two edges pass
// their probes.
TEST_P(ChainesCourtes, ChainesDeDeuxCommeLeBalayage) {
    const CasCourtes& c = GetParam();
    const Courbe cb = c.courbe();
    GrapheCandidats court(cb.pieces, c.tau, 0, cb.echelle), tout(cb.pieces, c.tau, 0, cb.echelle);
    for (GrapheCandidats* g : {&court, &tout}) {
        g->commencer(entier(cb));
        g->placerNoeuds(grille(cb, c.parPiece));
    }
    const std::size_t c0 = court.certifications(), t0 = tout.certifications();
    const std::vector<std::size_t> chemin = cheminMinimal(court.successeurs(true));
    const std::vector<std::size_t> reference = cheminMinimal(tout.balayage(true));
    EXPECT_EQ(chemin, reference);
    EXPECT_LE(court.certifications() - c0, tout.certifications() - t0);
    for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
        const Arete& a = court.arete(chemin[k], chemin[k + 1]);
        const Arete& b = tout.arete(chemin[k], chemin[k + 1]);
        EXPECT_EQ(a.nbElem, b.nbElem);
        EXPECT_EQ(a.ecart, b.ecart);
    }
}

INSTANTIATE_TEST_SUITE_P(Courbes, ChainesCourtes,
                         ::testing::Values(CasCourtes{enS, 1e-3, 64}, CasCourtes{enS, 0.05, 16},
                                           CasCourtes{fleur, 0.01, 8}, CasCourtes{helice, 1e-3, 8},
                                           CasCourtes{demiEllipse, 1e-3, 4, false},
                                           CasCourtes{demiCercle, 0.01, 4},
                                           CasCourtes{ligneEtQuart, 1e-3, 8}));

// --- A stretch that one bi-arc follows --------------------------------------

struct CasDirect {
    std::string nom;
    std::function<Courbe()> courbe;
    double tau, lmin;
    bool suffit;
};

void PrintTo(const CasDirect& c, std::ostream* os) {
    *os << c.nom;
}

class Direct : public ::testing::TestWithParam<CasDirect> {};

TEST_P(Direct, UnSeulBiArc) {
    const CasDirect& c = GetParam();
    const Courbe cb = c.courbe();
    GrapheCandidats g(cb.pieces, c.tau, c.lmin, cb.echelle);
    g.commencer(entier(cb));
    g.placerNoeuds(grille(cb, 4));
    EXPECT_EQ(g.directSuffit(), c.suffit);
}

std::string nomDirect(const ::testing::TestParamInfo<CasDirect>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(
    Courbes, Direct,
    ::testing::Values(
        CasDirect{"droite",
                  [] {
                      return courbe("droite", {bezier({0, 0}, {1, 1}, {2, 2}, {3, 3})});
                  },
                  1e-6, 0, true},
        CasDirect{"quartDeCercle", [] { return courbe("quart", ellipse(1, 1, pi / 2, 3)); }, 1e-3,
                  0, true},
        CasDirect{"quartDeCercleTropCourt",
                  [] { return courbe("quart", ellipse(1, 1, pi / 2, 3)); }, 1e-3, 2.0, false},
        CasDirect{"courbeEnSSerree", enS, 1e-3, 0, false},
        CasDirect{"courbeEnSLarge", enS, 2.0, 0, true}),
    nomDirect);

} // namespace
