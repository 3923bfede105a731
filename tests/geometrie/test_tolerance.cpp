// Invariants of the conversion within a tolerance, over a table of curves.
// The deviation is checked here by an independent dense measurement, with its
// own point-to-arc distance, never with the kernel's certificate.
#include "geometry/ErreurCalcul.h"
#include "geometry/fctTolerance.h"

#include "tests/geometrie/MesureChaine.h"
#include "tests/geometrie/Point3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

constexpr double pi = std::numbers::pi;

using namespace kestrel::test;

Coefs coefs(P3 a0, P3 a1, P3 a2, P3 a3) {
    return {a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, a2.x, a2.y, a2.z, a3.x, a3.y, a3.z};
}
// A cubic Bezier piece in the power basis.
Coefs bezier(P3 p0, P3 p1, P3 p2, P3 p3) {
    return coefs(p0, (p1 - p0) * 3, (p0 - p1 * 2 + p2) * 3, (p3 - p0) + (p1 - p2) * 3);
}
// Hermite pieces through points and derivatives of a parametric curve: C1.
Spline hermite(const std::function<P3(double)>& f, const std::function<P3(double)>& df, double a,
               double b, int n) {
    Spline s;
    for (int i = 0; i < n; ++i) {
        const double u0 = a + (b - a) * i / n, u1 = a + (b - a) * (i + 1) / n, h = u1 - u0;
        const P3 p0 = f(u0), p1 = f(u1), d0 = df(u0) * h, d1 = df(u1) * h;
        s.push_back(coefs(p0, d0, (p1 - p0) * 3 - d0 * 2 - d1, (p0 - p1) * 2 + d0 + d1));
    }
    return s;
}

double taille(const Spline& s) {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const auto& c : s) {
        for (int k = 0; k <= 16; ++k) {
            const P3 p = evaluer(c, k / 16.0);
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
    }
    return std::max(xmax - xmin, ymax - ymin);
}

Spline inverser(const Spline& s) {
    Spline r;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        const Coefs& c = *it;
        // C(1 - t)
        Coefs d;
        for (int k = 0; k < 3; ++k) {
            const double a0 = c[k], a1 = c[3 + k], a2 = c[6 + k], a3 = c[9 + k];
            d[k] = a0 + a1 + a2 + a3;
            d[3 + k] = -(a1 + 2 * a2 + 3 * a3);
            d[6 + k] = a2 + 3 * a3;
            d[9 + k] = -a3;
        }
        r.push_back(d);
    }
    return r;
}

Spline echelonner(const Spline& s, double f) {
    Spline r = s;
    for (auto& c : r) {
        for (double& x : c) {
            x *= f;
        }
    }
    return r;
}

struct Cas {
    std::string nom;
    Spline spline;
};

std::vector<Cas> courbes() {
    std::vector<Cas> cas;
    cas.push_back({"courbeEnS", {bezier({0, 0}, {6, 8}, {4, -8}, {10, 0})}});
    cas.push_back(
        {"coinEntreDeuxPieces",
         {bezier({0, 0}, {3, 4}, {6, 4}, {10, 0}), bezier({10, 0}, {12, 5}, {16, 5}, {20, 3})}});
    // Handle on its anchor at the joint: a cusp where the pieces meet.
    cas.push_back(
        {"rebroussementAuJoint",
         {bezier({0, 0}, {4, 5}, {10, 0}, {10, 0}), bezier({10, 0}, {10, 0}, {4, -5}, {0, -2})}});
    // (t - 1/2)^2, (t - 1/2)^3: a cusp in the middle of the piece.
    cas.push_back(
        {"rebroussementInterieur", {coefs({2.5, -1.25}, {-10, 7.5}, {10, -15}, {0, 10})}});
    cas.push_back({"presqueDroite", {bezier({0, 0}, {30, 0.02}, {70, -0.01}, {100, 0.005})}});
    cas.push_back({"spiraleSerree", hermite(
                                        [](double a) {
                                            return P3{0.2 * a * std::cos(a), 0.2 * a * std::sin(a)};
                                        },
                                        [](double a) {
                                            return P3{0.2 * (std::cos(a) - a * std::sin(a)),
                                                      0.2 * (std::sin(a) + a * std::cos(a))};
                                        },
                                        0.5, 6 * pi, 9)});
    cas.push_back(
        {"fermeePeriodique",
         hermite(
             [](double a) {
                 const double r = 5 + 1.5 * std::cos(5 * a);
                 return P3{r * std::cos(a), r * std::sin(a)};
             },
             [](double a) {
                 const double r = 5 + 1.5 * std::cos(5 * a), dr = -7.5 * std::sin(5 * a);
                 return P3{dr * std::cos(a) - r * std::sin(a), dr * std::sin(a) + r * std::cos(a)};
             },
             0, 2 * pi, 10)});
    cas.push_back({"degre1",
                   {coefs({0, 0}, {4, 0}, {}, {}), coefs({4, 0}, {2, 0}, {}, {}),
                    coefs({6, 0}, {0, 3}, {}, {}), coefs({6, 3}, {-6, -3}, {}, {})}});
    cas.push_back(
        {"degre2", {coefs({0, 0}, {4, 6}, {4, -6}, {}), coefs({8, 0}, {4, -6}, {-2, 8}, {})}});
    cas.push_back({"piecesTresCourtes", hermite(
                                            [](double a) {
                                                return P3{a, 0.3 * std::sin(3 * a)};
                                            },
                                            [](double a) {
                                                return P3{1, 0.9 * std::cos(3 * a)};
                                            },
                                            0, 0.02, 4)});
    cas.push_back({"piecesTresLongues", hermite(
                                            [](double a) {
                                                return P3{1e4 * a, 2e3 * std::sin(2 * a)};
                                            },
                                            [](double a) {
                                                return P3{1e4, 4e3 * std::cos(2 * a)};
                                            },
                                            0, 3, 2)});
    cas.push_back({"gauche3D", hermite(
                                   [](double a) {
                                       return P3{std::cos(a), std::sin(a), 0.3 * a};
                                   },
                                   [](double a) {
                                       return P3{-std::sin(a), std::cos(a), 0.3};
                                   },
                                   0, 3 * pi, 5)});
    // A half circle in 120 pieces: one bi-arc spans far more candidates than
    // are scanned one by one.
    cas.push_back({"demiCercleEnCentVingtPieces", hermite(
                                                      [](double a) {
                                                          return P3{std::cos(a), std::sin(a)};
                                                      },
                                                      [](double a) {
                                                          return P3{-std::sin(a), std::cos(a)};
                                                      },
                                                      0, pi, 120)});
    return cas;
}

class Tolerance : public ::testing::TestWithParam<Cas> {};

TEST_P(Tolerance, DansLaToleranceEtTangente) {
    const Spline& s = GetParam().spline;
    const double t = taille(s);
    for (double f : {1e-1, 1e-2, 1e-3}) {
        const double tau = f * t;
        const tChaineArcs ch = AjusterSpline(s, tau, 0);
        SCOPED_TRACE("tau = " + std::to_string(tau));
        verifierChaine(ch, t);
        const double mesure = ecartDense(s, ch);
        EXPECT_LE(mesure, tau);
        EXPECT_LE(ch.ecartMax, tau);
        EXPECT_LE(mesure, ch.ecartMax * (1 + 1e-9)) << "la borne certifiée doit majorer la mesure";
        // The chain starts and ends where the spline does.
        EXPECT_LT(len(de(ch.elements.front().elmDebut) - evaluer(s.front(), 0)), 1e-12 * t);
        EXPECT_LT(len(de(ch.elements.back().elmFin) - evaluer(s.back(), 1)), 1e-12 * t);
    }
}

TEST_P(Tolerance, InverserLaSplineInverseLaChaine) {
    const Spline& s = GetParam().spline;
    const double t = taille(s), tau = 1e-2 * t;
    const tChaineArcs a = AjusterSpline(s, tau, 0);
    const tChaineArcs b = AjusterSpline(inverser(s), tau, 0);
    ASSERT_EQ(a.elements.size(), b.elements.size());
    const std::size_t n = a.elements.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto& x = a.elements[k];
        const auto& y = b.elements[n - 1 - k];
        EXPECT_EQ(x.elmType, y.elmType) << k;
        EXPECT_LT(len(de(x.elmDebut) - de(y.elmFin)), 1e-9 * t) << k;
        EXPECT_LT(len(de(x.elmFin) - de(y.elmDebut)), 1e-9 * t) << k;
        EXPECT_NEAR(x.elmRay, y.elmRay, 1e-9 * std::max(t, x.elmRay)) << k;
    }
}

TEST_P(Tolerance, EchelleDeLaSplineEtDeLaTolerance) {
    const Spline& s = GetParam().spline;
    const double t = taille(s), tau = 1e-2 * t;
    const tChaineArcs a = AjusterSpline(s, tau, 0);
    for (double f : {1e-3, 1e3}) {
        const tChaineArcs b = AjusterSpline(echelonner(s, f), tau * f, 0);
        ASSERT_EQ(a.elements.size(), b.elements.size()) << "facteur " << f;
        for (std::size_t k = 0; k < a.elements.size(); ++k) {
            EXPECT_LT(len(de(a.elements[k].elmFin) * f - de(b.elements[k].elmFin)), 1e-9 * t * f)
                << "facteur " << f << ", élément " << k;
        }
        EXPECT_NEAR(b.ecartMax, a.ecartMax * f, 1e-6 * tau * f);
    }
}

TEST_P(Tolerance, LongueurMinimaleRespectee) {
    const Spline& s = GetParam().spline;
    const double t = taille(s), tau = 1e-2 * t;
    const tChaineArcs libre = AjusterSpline(s, tau, 0);
    // Ask for the shortest element of the free chain doubled: the chain must
    // honour it or say how many elements it could not lengthen.
    const double lmin = 2 * libre.plusCourt;
    const tChaineArcs ch = AjusterSpline(s, tau, lmin);
    std::size_t courts = 0;
    for (const auto& e : ch.elements) {
        courts += e.elmLongueur < lmin ? 1 : 0;
    }
    EXPECT_EQ(courts, ch.nbCourts);
    EXPECT_LE(ecartDense(s, ch), tau);
    EXPECT_LE(ch.nbCourts, libre.elements.size());
    // A minimum length never makes an element shorter than the free chain's
    // shortest: those the curve forces below it are as long as it allows.
    EXPECT_GE(ch.plusCourt, libre.plusCourt * (1 - 1e-9));
}

// The chain is about as short as over ten times as many candidates: the
// candidates the fit offers itself, and where it looks for longer bi-arcs,
// lose little.
TEST_P(Tolerance, PresqueAussiCourteQuAvecDixFoisPlusDeCandidats) {
    const Spline& s = GetParam().spline;
    const double t = taille(s);
    for (double f : {1e-1, 1e-2, 1e-3}) {
        const double tau = f * t;
        const std::size_t n = AjusterSpline(s, tau, 0).elements.size();
        const std::size_t dense = AjusterSpline(s, tau, 0, {}, 40).elements.size();
        EXPECT_LE(double(n), 1.1 * double(dense) + 2) << "tau = " << tau;
    }
}

// Splines of hundreds or thousands of pieces, as those fitted through
// scanned points: the first candidates are a grid of joints sparser than the
// pieces. Along a three-quarter ellipse of 1,200 pieces the bi-arcs span
// hundreds of them; along a wave of thirteen crests in 520 pieces a bi-arc
// spans a few, and the second pass refines around every bi-arc. The chain
// of the reversed spline has as many elements; its breakpoints may differ
// where two chains of that count tie within rounding.
std::vector<Cas> longues() {
    return {
        {"ellipseEnMilleDeuxCentsPieces", hermite(
                                              [](double a) {
                                                  return P3{5 * std::cos(a), 3 * std::sin(a)};
                                              },
                                              [](double a) {
                                                  return P3{-5 * std::sin(a), 3 * std::cos(a)};
                                              },
                                              0, 1.5 * pi, 1200)},
        {"vagueEnCinqCentVingtPieces", hermite(
                                           [](double a) {
                                               return P3{a, 0.2 * std::sin(13 * a)};
                                           },
                                           [](double a) {
                                               return P3{1, 2.6 * std::cos(13 * a)};
                                           },
                                           0, 2 * pi, 520)},
    };
}

class ToleranceLongue : public ::testing::TestWithParam<Cas> {};

TEST_P(ToleranceLongue, DansLaToleranceTangenteEtAutantDElementsALEnvers) {
    const Spline& s = GetParam().spline;
    const double t = taille(s);
    for (double f : {1e-2, 1e-3}) {
        const double tau = f * t;
        SCOPED_TRACE("tau = " + std::to_string(tau));
        const tChaineArcs ch = AjusterSpline(s, tau, 0);
        verifierChaine(ch, t);
        EXPECT_LE(ecartDense(s, ch), tau);
        EXPECT_LE(ch.ecartMax, tau);
        EXPECT_EQ(AjusterSpline(inverser(s), tau, 0).elements.size(), ch.elements.size());
    }
}

std::string nomCas(const ::testing::TestParamInfo<Cas>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Courbes, Tolerance, ::testing::ValuesIn(courbes()), nomCas);
INSTANTIATE_TEST_SUITE_P(Longues, ToleranceLongue, ::testing::ValuesIn(longues()), nomCas);

} // namespace

TEST(ToleranceLimites, LongueurMinimaleImpossibleSignalee) {
    // A bend tighter than the minimum length allows: converted anyway, and
    // counted.
    const Spline s{bezier({0, 0}, {1, 0}, {1, 1}, {0, 1})};
    const tChaineArcs ch = AjusterSpline(s, 1e-3, 10.0);
    EXPECT_GT(ch.nbCourts, 0u);
    EXPECT_EQ(ch.nbCourts, ch.elements.size());
    EXPECT_LE(ecartDense(s, ch), 1e-3);
}

TEST(ToleranceLimites, DroiteEnUnSeulElement) {
    const tChaineArcs ch = AjusterSpline({bezier({0, 0}, {1, 1}, {2, 2}, {3, 3})}, 1e-6, 0);
    ASSERT_EQ(ch.elements.size(), 1u);
    EXPECT_EQ(ch.elements[0].elmType, 2);
}

TEST(ToleranceLimites, PresqueDroiteLoinDeLOrigine) {
    // Bulging by a micrometre over 10, far from the origin: one bi-arc of
    // radius near 1e7 follows it within a micrometre. Its arcs must pair the
    // curve's points with their own, not with points a tangent's rounding
    // times the radius away, which made this curve 900 elements.
    for (double y : {1e-6, -1e-6, 3e-7}) {
        SCOPED_TRACE("renflement " + std::to_string(y));
        const Spline s{bezier({400, 500}, {403, 500 + y}, {407, 500 + y}, {410, 500})};
        const tChaineArcs ch = AjusterSpline(s, 1e-3, 0);
        EXPECT_LE(ch.elements.size(), 2u);
        EXPECT_LE(ch.ecartMax, 1e-3);
        EXPECT_LE(ecartDense(s, ch), 1e-3);
    }
}

TEST(ToleranceLimites, ArgumentsRefuses) {
    const Spline s{bezier({0, 0}, {1, 0}, {1, 1}, {0, 1})};
    for (double tau : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(AjusterSpline(s, tau, 0), ErreurCalcul) << tau;
    }
    EXPECT_THROW(AjusterSpline(s, 0.1, -1), ErreurCalcul);
    // Far below what double precision can certify at this size.
    EXPECT_THROW(AjusterSpline(echelonner(s, 1e6), 1e-12, 0), ErreurCalcul);
    EXPECT_TRUE(AjusterSpline({}, 0.1, 0).elements.empty());
}

namespace {

// A circle of radius r about the origin, from angle a to b, in n pieces.
Spline arcDeCercle(double r, double a, double b, int n) {
    return hermite(
        [r](double t) {
            return P3{r * std::cos(t), r * std::sin(t)};
        },
        [r](double t) {
            return P3{-r * std::sin(t), r * std::cos(t)};
        },
        a, b, n);
}

TEST(ToleranceCercle, SixCentsPiecesEnDeuxBiArcs) {
    // A whole circle written as hundreds of pieces: no single bi-arc closes
    // it, two do, exactly, whatever the tolerance and from either end. The
    // chain comes from a sparse first grid; one of more bi-arcs there would
    // have to be sought again on the full grid.
    const Spline s = arcDeCercle(5.0, 0.0, 2 * pi, 600);
    for (double tau : {1e-2, 1e-4}) {
        SCOPED_TRACE("tau = " + std::to_string(tau));
        for (const Spline& sens : {s, inverser(s)}) {
            const tChaineArcs ch = AjusterSpline(sens, tau, 0);
            verifierChaine(ch, 10.0);
            ASSERT_EQ(ch.elements.size(), 4u);
            for (const auto& el : ch.elements) {
                EXPECT_EQ(el.elmType, 1);
                EXPECT_NEAR(el.elmRay, 5.0, 1e-6);
            }
            EXPECT_LE(ecartDense(sens, ch), tau);
        }
    }
}

enum class Permis {
    oui,     // the limits within the tolerance
    elargie, // the minimum radius only beyond the tolerance
    courbe,  // no chain through the curve's tangents keeps the minimum radius
};

struct CasLimites {
    std::string nom;
    Spline spline;
    double tau;
    tLimitesArcs limites;
    // What the curve allows.
    Permis permis;
    // Most elements wanted (0: not checked).
    std::size_t elementsMax;
};

// A half turn of radius 1 about `centre`, from angle a to b, in 8 pieces.
Spline demiTour(P3 centre, double a, double b) {
    Spline s = arcDeCercle(1, a, b, 8);
    for (Coefs& c : s) {
        c[0] += centre.x;
        c[1] += centre.y;
    }
    return s;
}

// Two legs 2 apart joined by a half turn of radius 1 about (30, 1).
Spline epingleDeRayonUn() {
    Spline s{bezier({0, 0}, {10, 0}, {20, 0}, {30, 0})};
    for (const Coefs& c : demiTour({30, 1}, -pi / 2, pi / 2)) {
        s.push_back(c);
    }
    s.push_back(bezier({30, 2}, {20, 2}, {10, 2}, {0, 2}));
    return s;
}

std::vector<CasLimites> casLimites() {
    std::vector<CasLimites> cas;
    // A hairpin: two legs joined by a half turn of radius 1, under a minimum
    // radius of 3. No chain keeping it stays within 0.05: the half turn is
    // fitted again within a wider tolerance, as narrow as keeps the radius.
    const Spline epingle = epingleDeRayonUn();
    cas.push_back({"epingleSousLeRayonMin", epingle, 0.05, {3.0, 0.0}, Permis::elargie, 0});
    // A wave whose crests bend to radius 2: a chain of radii of at least 3
    // follows it within 0.05. Making small arcs larger after the fit would
    // break the tolerance or the tangency; the search finds the chain.
    cas.push_back({"vagueAuRayonMin",
                   hermite(
                       [](double x) {
                           return P3{x, 0.5 * std::sin(x)};
                       },
                       [](double x) {
                           return P3{1, 0.5 * std::cos(x)};
                       },
                       0, 4 * pi, 8),
                   0.1,
                   {3.0, 0.0},
                   Permis::oui,
                   0});
    // Three quarters of a circle, at most a quarter turn per arc.
    cas.push_back({"troisQuartsDeTourParQuarts",
                   arcDeCercle(10, 0, 1.5 * pi, 6),
                   0.01,
                   {0.0, pi / 2},
                   Permis::oui,
                   4});
    // A spiral whose radius grows from 5 to 9.7, at most 60 degrees per arc:
    // splitting the arcs of the chain fitted without the limit gives 8
    // elements, the search finds 6.
    cas.push_back({"spiraleParSoixanteDegres",
                   hermite(
                       [](double a) {
                           const double r = 5 * (1 + 0.2 * a);
                           return P3{r * std::cos(a), r * std::sin(a)};
                       },
                       [](double a) {
                           const double r = 5 * (1 + 0.2 * a);
                           return P3{std::cos(a) - r * std::sin(a), std::sin(a) + r * std::cos(a)};
                       },
                       0, 4.7, 6),
                   0.1,
                   {0.0, pi / 3},
                   Permis::oui,
                   6});
    // A gentle arc of radius 5000 over a length of 300, and a near-straight
    // S, under a largest radius: lines joined by arcs of that radius.
    // Turning the flat arcs into lines after the fit would leave corners at
    // their ends.
    cas.push_back({"arcPlatSousLeRayonMax",
                   arcDeCercle(5000, -0.03, 0.03, 3),
                   0.05,
                   {0.0, 0.0, 1000.0},
                   Permis::oui,
                   0});
    cas.push_back({"presqueDroiteSousLeRayonMax",
                   {bezier({0, 0}, {30, 0.02}, {70, -0.01}, {100, 0.005})},
                   0.01,
                   {0.0, 0.0, 50.0},
                   Permis::oui,
                   0});
    // An S whose ends are flatter than the largest radius and whose bends
    // are tighter: the chain of fewest elements over the first, coarse
    // candidates keeps a flat arc at each end, and only breakpoints between
    // them let arc-line-arc paths round the ends off (with more elements).
    cas.push_back({"sAuxBoutsPlatsSousLeRayonMax",
                   {bezier({0, 0}, {20, 80}, {60, 10}, {80, 90})},
                   1.0,
                   {0.0, pi / 2, 60.0},
                   Permis::oui,
                   0});
    // The same hairpin, its arcs sweeping at most 60 degrees: no chain
    // through breakpoints on the curve, with its tangents, keeps the radius
    // (the legs are closer than twice the radius, and a bi-arc turns at most
    // 120 degrees), so the chain swings out and back in a loop of arcs of
    // the radius, as a car with that turning circle takes a narrow U-turn.
    cas.push_back(
        {"epingleSousLeRayonMinEtLAngleMax", epingle, 0.05, {3.0, pi / 3}, Permis::elargie, 0});
    // A whole small circle, closed on itself: the chain keeping the radius
    // is a whole turn of it, tangent to the circle where the spline starts.
    cas.push_back({"petitCercleFermeSousLeRayonMin",
                   arcDeCercle(1, 0, 2 * pi, 4),
                   0.05,
                   {3.0, pi / 3},
                   Permis::elargie,
                   0});
    // Both limits on a spiral, whose radius runs from 0.1 to 3.8: its tight
    // end is left by a loop of the radius too.
    cas.push_back({"spiraleSousLesDeuxLimites",
                   hermite(
                       [](double a) {
                           return P3{0.2 * a * std::cos(a), 0.2 * a * std::sin(a)};
                       },
                       [](double a) {
                           return P3{0.2 * (std::cos(a) - a * std::sin(a)),
                                     0.2 * (std::sin(a) + a * std::cos(a))};
                       },
                       0.5, 6 * pi, 9),
                   0.02,
                   {0.5, pi / 3},
                   Permis::elargie,
                   0});
    return cas;
}

class LimitesMachine : public ::testing::TestWithParam<CasLimites> {};

TEST_P(LimitesMachine, GardeesDansLaRecherche) {
    const CasLimites& c = GetParam();
    const tChaineArcs ch = AjusterSpline(c.spline, c.tau, 0, c.limites);
    verifierChaine(ch, taille(c.spline));
    std::size_t sousLeRayon = 0;
    for (std::size_t k = 0; k < ch.elements.size(); ++k) {
        if (ch.elements[k].elmType != 1) {
            continue;
        }
        const ArcMesure m = mesurerArc(ch.elements[k]);
        if (m.rayon < c.limites.rayonMin * (1 - 1e-12)) {
            ++sousLeRayon;
            EXPECT_EQ(c.permis, Permis::courbe) << "arc " << k << " de rayon " << m.rayon;
            EXPECT_GE(m.rayon, 0.9 * ch.rayonSerre) << "arc " << k;
        }
        if (c.limites.angleMax > 0) {
            EXPECT_LE(m.balayage, c.limites.angleMax * (1 + 1e-12)) << "arc " << k;
        }
        if (c.limites.rayonMax > 0) {
            EXPECT_LE(m.rayon, c.limites.rayonMax * (1 + 1e-9)) << "arc " << k;
        }
    }
    const double mesure = ecartDense(c.spline, ch);
    EXPECT_LE(mesure, ch.ecartMax * (1 + 1e-6)) << "écart certifié dépassé";
    switch (c.permis) {
    case Permis::oui:
        EXPECT_LE(mesure, c.tau);
        EXPECT_EQ(ch.nbSousRayonMin, 0u);
        EXPECT_EQ(ch.nbTronconsRayonMin, 0u);
        break;
    case Permis::elargie:
        // The radius kept, beyond the tolerance only as far as it takes,
        // and said: where the curve bends tighter, and how far the chain
        // strays.
        EXPECT_EQ(ch.nbSousRayonMin, 0u);
        EXPECT_EQ(ch.nbTronconsRayonMin, 1u);
        EXPECT_GT(mesure, c.tau);
        EXPECT_LE(mesure, ch.ecartRayonMin * (1 + 1e-6));
        EXPECT_LT(ch.rayonSerre, c.limites.rayonMin);
        break;
    case Permis::courbe:
        // Arcs below the limit only where the curve bends tighter, no
        // tighter than the curve there, within the tolerance, and said.
        EXPECT_LE(mesure, c.tau);
        EXPECT_GT(sousLeRayon, 0u);
        EXPECT_EQ(ch.nbSousRayonMin, sousLeRayon);
        EXPECT_EQ(ch.nbTronconsRayonMin, 0u);
        EXPECT_LT(ch.rayonSerre, c.limites.rayonMin);
        break;
    }
    if (c.elementsMax > 0) {
        EXPECT_LE(ch.elements.size(), c.elementsMax);
    }
    // The limits bind: the fit without them breaks one.
    bool enfreint = false;
    for (const tElemChaine& e : AjusterSpline(c.spline, c.tau, 0).elements) {
        const ArcMesure m = e.elmType == 1 ? mesurerArc(e) : ArcMesure{};
        enfreint = enfreint || (e.elmType == 1 &&
                                (m.rayon < c.limites.rayonMin ||
                                 (c.limites.angleMax > 0 && m.balayage > c.limites.angleMax) ||
                                 (c.limites.rayonMax > 0 && m.rayon > c.limites.rayonMax)));
    }
    EXPECT_TRUE(enfreint);
    // The reverse spline keeps the same limits with as many elements.
    EXPECT_EQ(AjusterSpline(inverser(c.spline), c.tau, 0, c.limites).elements.size(),
              ch.elements.size());
}

std::string nomCasLimites(const ::testing::TestParamInfo<CasLimites>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Courbes, LimitesMachine, ::testing::ValuesIn(casLimites()), nomCasLimites);

} // namespace

TEST(LimitesMachineBornes, EpingleSignaleeOuElleSeSerre) {
    const Spline s = epingleDeRayonUn();
    const tChaineArcs ch = AjusterSpline(s, 0.05, 0, {3.0, 0.0});
    // The half turn's radius (its Hermite pieces are within a few
    // thousandths of the circle) at a point of it.
    EXPECT_NEAR(ch.rayonSerre, 1.0, 0.02);
    EXPECT_NEAR(len(de(ch.pointSerre) - P3{30, 1}), 1.0, 1e-3);
    // A half turn of radius 3 or more between legs 2 apart bulges 2 beyond
    // one of them at least: the chain keeping the radius strays about
    // that far, not the width of the doubling that found it.
    EXPECT_GE(ch.ecartRayonMin, 1.9);
    EXPECT_LE(ch.ecartRayonMin, 2.2);
    // With arcs of at most 60 degrees, the loop that leaves the curve to
    // keep the radius swings out around the tip as closely: it follows a leg
    // up to the bend (a loop from the spline's very start strays 22, one
    // that starts where the bend does about 5).
    const tChaineArcs boucle = AjusterSpline(s, 0.05, 0, {3.0, pi / 3});
    EXPECT_EQ(boucle.nbSousRayonMin, 0u);
    EXPECT_NEAR(boucle.rayonSerre, 1.0, 0.02);
    EXPECT_GE(boucle.ecartRayonMin, 1.9);
    EXPECT_LE(boucle.ecartRayonMin, 2.2);
    EXPECT_LE(ecartDense(s, boucle), boucle.ecartRayonMin * (1 + 1e-6));
    // The same hairpin with each leg cut in two pieces that stop at their
    // joint (no derivative there): where the loop may start does not hang
    // on how the curve is cut (places on the pieces' parameters gave 4.06).
    Spline coupee{bezier({0, 0}, {5, 0}, {10, 0}, {10, 0}),
                  bezier({10, 0}, {10, 0}, {20, 0}, {30, 0})};
    for (const Coefs& c : demiTour({30, 1}, -pi / 2, pi / 2)) {
        coupee.push_back(c);
    }
    coupee.push_back(bezier({30, 2}, {20, 2}, {10, 2}, {10, 2}));
    coupee.push_back(bezier({10, 2}, {10, 2}, {5, 2}, {0, 2}));
    const tChaineArcs c = AjusterSpline(coupee, 0.05, 0, {3.0, pi / 3});
    verifierChaine(c, taille(coupee));
    EXPECT_EQ(c.nbSousRayonMin, 0u);
    EXPECT_LE(c.ecartRayonMin, 2.2);
    EXPECT_LE(ecartDense(coupee, c), c.ecartRayonMin * (1 + 1e-6));
    // Without the limit nothing is counted, nothing fitted again.
    const tChaineArcs libre = AjusterSpline(s, 0.05, 0);
    EXPECT_EQ(libre.nbSousRayonMin, 0u);
    EXPECT_EQ(libre.nbTronconsRayonMin, 0u);
    EXPECT_LE(libre.ecartMax, 0.05);
}

TEST(LimitesMachineBornes, RayonGardeSansEcarterLeResteDeLaCourbe) {
    // A wavy leg (its radius never below 11), the half turn of radius 1 and
    // a straight leg, in one tangent-continuous stretch, under a minimum
    // radius of 3: only the curve around the half turn is fitted again
    // beyond the tolerance; the wave, far from it, stays within it.
    const double a = 0.5, w = 2 * pi / 15;
    Spline s = hermite(
        [&](double x) {
            return P3{x, -a * (1 - std::cos(w * x))};
        },
        [&](double x) {
            return P3{1, -a * w * std::sin(w * x)};
        },
        0, 30, 12);
    const Spline epingle = epingleDeRayonUn();
    s.insert(s.end(), epingle.begin() + 1, epingle.end());
    const double tau = 0.05;
    const tChaineArcs ch = AjusterSpline(s, tau, 0, {3.0, 0.0});
    verifierChaine(ch, taille(s));
    ASSERT_EQ(ch.debutsTroncons.size(), 1u);
    EXPECT_EQ(ch.nbSousRayonMin, 0u);
    EXPECT_EQ(ch.nbTronconsRayonMin, 1u);
    EXPECT_GT(ch.ecartRayonMin, 1.0);
    for (int k = 0; k <= 2000; ++k) {
        const double x = 20.0 * k / 2000;
        const P3 p{x, -a * (1 - std::cos(w * x))};
        double d = std::numeric_limits<double>::infinity();
        for (const tElemChaine& e : ch.elements) {
            d = std::min(d, distanceElement(p, e));
        }
        EXPECT_LE(d, tau * (1 + 1e-6)) << "x = " << x;
    }
}

TEST(LimitesMachineBornes, ZigzagDeDemiToursGardesChacun) {
    // Three legs 8 long and 2 apart joined by two half turns of radius 1,
    // one each way, under a minimum radius of 3: the curve around each half
    // turn is fitted again, the chain stays whole and tangent, keeps the
    // radius everywhere, and strays only as far as it says.
    Spline s{bezier({0, 0}, {3, 0}, {5, 0}, {8, 0})};
    for (const Coefs& c : demiTour({8, 1}, -pi / 2, pi / 2)) {
        s.push_back(c);
    }
    s.push_back(bezier({8, 2}, {5, 2}, {3, 2}, {0, 2}));
    for (const Coefs& c : demiTour({0, 3}, -pi / 2, -3 * pi / 2)) {
        s.push_back(c);
    }
    s.push_back(bezier({0, 4}, {3, 4}, {5, 4}, {8, 4}));
    const double tau = 0.05;
    const tChaineArcs ch = AjusterSpline(s, tau, 0, {3.0, 0.0});
    verifierChaine(ch, taille(s));
    EXPECT_EQ(ch.debutsTroncons.size(), 1u);
    EXPECT_EQ(ch.nbSousRayonMin, 0u);
    EXPECT_GE(ch.nbTronconsRayonMin, 1u);
    for (const tElemChaine& e : ch.elements) {
        if (e.elmType == 1) {
            EXPECT_GE(mesurerArc(e).rayon, 3.0 * (1 - 1e-12));
        }
    }
    const double mesure = ecartDense(s, ch);
    EXPECT_GT(mesure, tau);
    EXPECT_LE(mesure, ch.ecartRayonMin * (1 + 1e-6));
}

TEST(LimitesMachineBornes, PresqueDroiteDevientUneLigne) {
    // A stretch 3.33 long, 500 from the origin, whose tangents turn by about
    // 1e-7 rad: without limits one bi-arc of radii near 2e7 follows it. Arcs
    // of radius 100 turning that little would be 1e-5 long, their end
    // tangents off by more than they turn once rebuilt in double precision:
    // under a largest radius of 100 the stretch becomes a line, within the
    // tolerance, turning from the curve's tangents (those of any neighbour)
    // by no more than they do, and with no more elements than the bi-arc.
    const Spline s{bezier({500, 500}, {501.11, 500.0000001}, {502.22, 500.0000001}, {503.33, 500})};
    const double tau = 0.1;
    const tLimitesArcs limites{0.0, 0.0, 100.0};
    const tChaineArcs libre = AjusterSpline(s, tau, 0);
    bool plat = false;
    for (const tElemChaine& e : libre.elements) {
        plat = plat || (e.elmType == 1 && mesurerArc(e).rayon > limites.rayonMax);
    }
    EXPECT_TRUE(plat);
    const tChaineArcs ch = AjusterSpline(s, tau, 0, limites);
    ASSERT_FALSE(ch.elements.empty());
    EXPECT_LE(ch.elements.size(), libre.elements.size());
    EXPECT_EQ(ch.nbSurRayonMax, 0u);
    for (const tElemChaine& e : ch.elements) {
        EXPECT_TRUE(e.elmType == 2 || mesurerArc(e).rayon <= limites.rayonMax * (1 + 1e-9));
    }
    EXPECT_LE(ecartDense(s, ch), tau);
    // Between two unit vectors a hair apart, the distance is the angle.
    auto ecartAngulaire = [](P3 a, P3 b) { return len(a * (1 / len(a)) - b * (1 / len(b))); };
    EXPECT_LE(ecartAngulaire(tangente(ch.elements.front(), false), derivee(s.front(), 0)), 2e-7);
    EXPECT_LE(ecartAngulaire(tangente(ch.elements.back(), true), derivee(s.back(), 1)), 2e-7);

    // A million units from the origin, arcs of radius 100 cannot carry a
    // turn below 6e-3 rad, but no line leaves a corner the fit would keep
    // as one (1e-5 rad): where the tangents turn by 1e-4 rad, shorter lines
    // (or flatter arcs, said) take the place of one line.
    const double o = 1e6;
    const Spline loin{
        bezier({o, o}, {o + 1.11, o + 5.5e-5}, {o + 2.22, o + 5.5e-5}, {o + 3.33, o})};
    const tChaineArcs c = AjusterSpline(loin, tau, 0, limites);
    ASSERT_FALSE(c.elements.empty());
    verifierChaine(c, taille(loin), 1e-5);
    std::size_t plats = 0;
    for (const tElemChaine& e : c.elements) {
        plats += e.elmType == 1 && mesurerArc(e).rayon > limites.rayonMax * (1 + 1e-9) ? 1 : 0;
    }
    EXPECT_EQ(plats, c.nbSurRayonMax);
    EXPECT_LE(ecartDense(loin, c), tau);
    EXPECT_LE(ecartAngulaire(tangente(c.elements.front(), false), derivee(loin.front(), 0)), 5e-6);
    EXPECT_LE(ecartAngulaire(tangente(c.elements.back(), true), derivee(loin.back(), 1)), 5e-6);
}

TEST(LimitesMachineBornes, ArgumentsRefuses) {
    const Spline s{bezier({0, 0}, {1, 0}, {1, 1}, {0, 1})};
    for (double x : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(AjusterSpline(s, 0.1, 0, {x, 0.0}), ErreurCalcul) << x;
        EXPECT_THROW(AjusterSpline(s, 0.1, 0, {0.0, x}), ErreurCalcul) << x;
    }
}
