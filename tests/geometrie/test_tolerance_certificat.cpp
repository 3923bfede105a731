// The certified bound of the distance between a stretch of spline and a
// bi-arc, against an independent dense measurement of that distance (its own
// point-to-arc distance, its own closest points on the curve). The bound must
// never be below the measurement, and must come close to it when the
// tolerance asks for it.
#include "geometry/fctToleranceCertificat.h"

#include "tests/geometrie/Point3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrel;
using namespace kestrel::ajustement;

namespace {

constexpr double pi = std::numbers::pi;

using namespace kestrel::test;

Coefs coefs(P3 a0, P3 a1, P3 a2, P3 a3) {
    return {a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, a2.x, a2.y, a2.z, a3.x, a3.y, a3.z};
}
Coefs bezier(P3 p0, P3 p1, P3 p2, P3 p3) {
    return coefs(p0, (p1 - p0) * 3, (p0 - p1 * 2 + p2) * 3, (p3 - p0) + (p1 - p2) * 3);
}
// Hermite pieces through points and derivatives of a parametric curve.
std::vector<Coefs> hermite(const std::function<P3(double)>& f, const std::function<P3(double)>& df,
                           double a, double b, int n) {
    std::vector<Coefs> s;
    for (int i = 0; i < n; ++i) {
        const double u0 = a + (b - a) * i / n, u1 = a + (b - a) * (i + 1) / n, h = u1 - u0;
        const P3 p0 = f(u0), p1 = f(u1), d0 = df(u0) * h, d1 = df(u1) * h;
        s.push_back(coefs(p0, d0, (p1 - p0) * 3 - d0 * 2 - d1, (p0 - p1) * 2 + d0 + d1));
    }
    return s;
}

P3 evaluer(const Coefs& c, double t) {
    return {c[0] + t * (c[3] + t * (c[6] + t * c[9])), c[1] + t * (c[4] + t * (c[7] + t * c[10])),
            c[2] + t * (c[5] + t * (c[8] + t * c[11]))};
}
P3 derivee(const Coefs& c, double t) {
    return {c[3] + t * (2 * c[6] + 3 * t * c[9]), c[4] + t * (2 * c[7] + 3 * t * c[10]),
            c[5] + t * (2 * c[8] + 3 * t * c[11])};
}
P3 unitaire(P3 a) {
    return a * (1 / len(a));
}

// The distance from p to an element, from the element's stated geometry.
double distanceElement(P3 p, const tElemChaine& e) {
    const P3 a = de(e.elmDebut), b = de(e.elmFin);
    if (e.elmType == 2) {
        const P3 d = b - a;
        const double s = std::clamp(produit(p - a, d) / produit(d, d), 0.0, 1.0);
        return len(p - (a + d * s));
    }
    const P3 c = de(e.elmCtre);
    const double r = len(a - c);
    const P3 u = (a - c) * (1 / r);
    const P3 t = de(e.elmTngDebut);
    const P3 v = unitaire(t - u * produit(t, u));
    auto angle = [&](P3 q) {
        const double x = std::atan2(produit(q - c, v), produit(q - c, u));
        return x < 0 ? x + 2 * pi : x;
    };
    const double balayage = angle(b);
    const double ap = angle(p);
    if (ap <= balayage) {
        return len(p - (c + (u * std::cos(ap) + v * std::sin(ap)) * r));
    }
    return std::min(len(p - a), len(p - b));
}
// Points along an element, s in [0, 1].
P3 pointElement(const tElemChaine& e, double s) {
    const P3 a = de(e.elmDebut), b = de(e.elmFin);
    if (e.elmType == 2) {
        return a + (b - a) * s;
    }
    const P3 c = de(e.elmCtre);
    const double r = len(a - c);
    const P3 u = (a - c) * (1 / r);
    const P3 t = de(e.elmTngDebut);
    const P3 v = unitaire(t - u * produit(t, u));
    double balayage = std::atan2(produit(b - c, v), produit(b - c, u));
    balayage = balayage < 0 ? balayage + 2 * pi : balayage;
    const double ang = s * balayage;
    return c + (u * std::cos(ang) + v * std::sin(ang)) * r;
}

// The curve from a to b as (piece, t0, t1) parts.
struct Partie {
    int piece;
    double t0, t1;
};
std::vector<Partie> parties(Lieu a, Lieu b) {
    std::vector<Partie> r;
    for (int p = a.piece; p <= b.piece; ++p) {
        r.push_back({p, p == a.piece ? a.t : 0.0, p == b.piece ? b.t : 1.0});
    }
    return r;
}

// Independent dense measure of the distance both ways between the curve from
// a to b and the elements.
double ecartMesure(const std::vector<Coefs>& pieces, Lieu a, Lieu b, const Elements& els) {
    constexpr int parPartie = 4000, parElement = 1500;
    double pire = 0;
    std::vector<std::pair<P3, double>> dense; // points, and u = piece + t
    for (const Partie& q : parties(a, b)) {
        for (int k = 0; k <= parPartie; ++k) {
            const double t = q.t0 + (q.t1 - q.t0) * k / parPartie;
            const P3 p = evaluer(pieces[q.piece], t);
            double d = std::numeric_limits<double>::infinity();
            for (const Element& el : els) {
                d = std::min(d, distanceElement(p, el.e));
            }
            pire = std::max(pire, d);
            dense.push_back({p, q.piece + t});
        }
    }
    for (const Element& el : els) {
        for (int k = 0; k <= parElement; ++k) {
            const P3 q = pointElement(el.e, double(k) / parElement);
            // The nearest dense point, then Newton on |C(t) - q|^2 within its
            // part.
            std::size_t m = 0;
            for (std::size_t i = 1; i < dense.size(); ++i) {
                if (len(dense[i].first - q) < len(dense[m].first - q)) {
                    m = i;
                }
            }
            double best = len(dense[m].first - q);
            const int piece = std::min(int(std::floor(dense[m].second)), b.piece);
            const Partie part = parties(a, b)[std::size_t(piece - a.piece)];
            double t = dense[m].second - piece;
            for (int it = 0; it < 30; ++it) {
                const P3 w = evaluer(pieces[piece], t) - q, d1 = derivee(pieces[piece], t);
                const double h = produit(d1, d1);
                if (h == 0) {
                    break;
                }
                t = std::clamp(t - produit(w, d1) / h, part.t0, part.t1);
            }
            best = std::min(best, len(evaluer(pieces[piece], t) - q));
            pire = std::max(pire, best);
        }
    }
    return pire;
}

std::vector<tSegment> segments(const std::vector<Coefs>& pieces) {
    std::vector<tSegment> r;
    for (const Coefs& c : pieces) {
        tSegment s;
        s.sgCoefSW = c;
        r.push_back(s);
    }
    return r;
}

// The elements a case certifies, built from its curve.
using Construction = std::function<Elements(const std::vector<Coefs>&, Lieu, Lieu)>;

// The bi-arc between the curve's points and unit tangents at a and b.
Construction biArcCourbe(double rho) {
    return [rho](const std::vector<Coefs>& pieces, Lieu a, Lieu b) {
        Elements els;
        const P3 Ta = unitaire(derivee(pieces[a.piece], a.t));
        const P3 Tb = unitaire(derivee(pieces[b.piece], b.t));
        EXPECT_TRUE(biArc(els, vers(evaluer(pieces[a.piece], a.t)), vers(Ta),
                          vers(evaluer(pieces[b.piece], b.t)), vers(Tb), rho));
        return els;
    };
}
// One element from the curve point at a to the one at b, leaving at `angle`
// (radians, in the xy plane) from the chord: a line when 0.
Construction elementIncline(double angle) {
    return [angle](const std::vector<Coefs>& pieces, Lieu a, Lieu b) {
        const P3 A = evaluer(pieces[a.piece], a.t), B = evaluer(pieces[b.piece], b.t);
        const P3 c = unitaire(B - A);
        const P3 T{c.x * std::cos(angle) - c.y * std::sin(angle),
                   c.x * std::sin(angle) + c.y * std::cos(angle), c.z};
        Element el;
        EXPECT_TRUE(elementDepuis(el, vers(A), vers(T), vers(B)));
        Elements els;
        els.push_back(el);
        return els;
    };
}

struct Cas {
    std::string nom;
    std::vector<Coefs> pieces;
    Lieu a, b;
    Construction construire;
};

std::vector<Cas> cas() {
    // k t (t - h) (t - 2h) crosses its chord at three samples: the bulge
    // between two of them is seen only through |C''|, which vanishes at the
    // middle sample and is largest at the ends.
    const double k = 50, h = 0.1;
    const Coefs bosses = coefs({0, 0}, {1, 2 * k * h * h}, {0, -3 * k * h}, {0, k});
    // A straight piece with an arc over its first 3/8 (three sampling
    // intervals): the arc's middle falls between two samples, where only its
    // sagitta off the chord of their paired points accounts for it.
    const Coefs droite = coefs({0, 0}, {8.0 / 3, 0}, {}, {});
    const Coefs enS = bezier({0, 0}, {6, 8}, {4, -8}, {10, 0});
    const std::vector<Coefs> fleur = hermite(
        [](double a) {
            const double r = 5 + 1.5 * std::cos(5 * a);
            return P3{r * std::cos(a), r * std::sin(a)};
        },
        [](double a) {
            const double r = 5 + 1.5 * std::cos(5 * a), dr = -7.5 * std::sin(5 * a);
            return P3{dr * std::cos(a) - r * std::sin(a), dr * std::sin(a) + r * std::cos(a)};
        },
        0, 2 * pi, 10);
    const std::vector<Coefs> helice = hermite(
        [](double a) {
            return P3{std::cos(a), std::sin(a), 0.3 * a};
        },
        [](double a) {
            return P3{-std::sin(a), std::cos(a), 0.3};
        },
        0, 3 * pi, 5);
    // Thirty-two straight pieces along a line, two of them raised to a peak
    // at a joint that no large range of pieces ends at: every piece is its
    // own chord, so only the ranges' bounds against their chords see it.
    std::vector<Coefs> bosseCachee;
    for (int i = 0; i < 32; ++i) {
        const P3 p0{double(i), i == 19 ? 0.05 : 0.0}, p1{double(i + 1), i + 1 == 19 ? 0.05 : 0.0};
        bosseCachee.push_back(coefs(p0, p1 - p0, {}, {}));
    }
    // Thirty pieces of an ellipse, and a bi-arc over most of them.
    const std::vector<Coefs> ellipse = hermite(
        [](double a) {
            return P3{5 * std::cos(a), 3 * std::sin(a)};
        },
        [](double a) {
            return P3{-5 * std::sin(a), 3 * std::cos(a)};
        },
        0, 1.5 * pi, 30);
    return {
        {"bosseEntreDesJointsLointains", bosseCachee, {0, 0.0}, {31, 1.0}, elementIncline(0)},
        {"biArcSurVingtCinqPieces", ellipse, {2, 0.3}, {27, 0.6}, biArcCourbe(1.0)},
        {"courbureAuxBoutsDeLIntervalle", {bosses}, {0, 0.0}, {0, 2 * h}, elementIncline(0)},
        {"flecheDeLArc", {droite}, {0, 0.0}, {0, 0.375}, elementIncline(0.2)},
        {"flecheDUnArcPlusOuvert", {droite}, {0, 0.0}, {0, 0.375}, elementIncline(-0.6)},
        {"droiteSurDroite", {droite}, {0, 0.1}, {0, 0.9}, elementIncline(0)},
        {"biArcSurCourbeEnS", {enS}, {0, 0.1}, {0, 0.35}, biArcCourbe(1.0)},
        {"biArcJonctionDeplacee", {enS}, {0, 0.55}, {0, 0.9}, biArcCourbe(0.6)},
        {"biArcLongSurCourbeEnS", {enS}, {0, 0.3}, {0, 0.7}, biArcCourbe(1.0)},
        {"biArcAJoints", fleur, {1, 0.5}, {3, 0.25}, biArcCourbe(1.0)},
        {"biArcJusquAuJoint", fleur, {4, 0.5}, {5, 0.0}, biArcCourbe(1 / 0.6)},
        {"biArcGauche", helice, {0, 0.2}, {1, 0.6}, biArcCourbe(1.0)},
        {"arcLoinDeLaCourbe", {enS}, {0, 0.2}, {0, 0.5}, elementIncline(1.2)},
    };
}

void PrintTo(const Cas& c, std::ostream* os) {
    *os << c.nom;
}

class Certificat : public ::testing::TestWithParam<Cas> {};

TEST_P(Certificat, JamaisSousLaMesureEtProcheDElle) {
    const Cas& c = GetParam();
    const std::vector<tSegment> pieces = segments(c.pieces);
    const Certificateur cert(pieces, 10.0);
    const Elements els = c.construire(c.pieces, c.a, c.b);
    ASSERT_GT(els.size(), 0u);
    const double mesure = ecartMesure(c.pieces, c.a, c.b, els);
    SCOPED_TRACE("mesure " + std::to_string(mesure));

    // A tolerance just below the measured distance cannot be certified.
    EXPECT_LT(cert.certifier(c.a, c.b, els, 0.98 * mesure), 0.0);
    // Any certified bound is at least the measured distance and at most the
    // tolerance asked for; one a tenth above the distance is reached.
    const double proche = std::max(1.1 * mesure, mesure + 4 * cert.marge());
    for (double tau : {proche, 1.5 * mesure, 3 * mesure, 1e30}) {
        const double borne = cert.certifier(c.a, c.b, els, tau);
        SCOPED_TRACE("tau " + std::to_string(tau));
        if (tau == proche) {
            EXPECT_GE(borne, 0.0);
        }
        if (borne >= 0) {
            EXPECT_GE(borne, mesure);
            EXPECT_LE(borne, tau);
        }
    }
}

std::string nomCas(const ::testing::TestParamInfo<Cas>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Courbes, Certificat, ::testing::ValuesIn(cas()), nomCas);

// The paired distance, which rules bi-arcs out before any certification, is
// a true distance to a point of the element: the distance to the element
// itself where the curve point faces the arc, more elsewhere.
TEST(CertificatAppariement, DistanceVraieAuPointApparie) {
    const std::vector<Coefs> courbe{bezier({0, 0}, {6, 8}, {4, -8}, {10, 0})};
    const std::vector<tSegment> pieces = segments(courbe);
    const Certificateur cert(pieces, 10.0);
    const Lieu a{0, 0.1}, b{0, 0.6};
    for (const Construction& construire : {biArcCourbe(1.0), elementIncline(0.3)}) {
        const Elements els = construire(courbe, a, b);
        for (const Element& el : els) {
            int enFace = 0;
            for (int k = 0; k <= 50; ++k) {
                const double t = 0.05 + 0.6 * k / 50;
                const P3 p = evaluer(courbe[0], t);
                const double vraie = distanceElement(p, el.e);
                const double appariee = cert.distanceAppariee({0, t}, el);
                EXPECT_GE(appariee, vraie * (1 - 1e-12)) << t;
                // Facing the arc: the point's foot on its circle lies on it.
                const P3 c = de(el.e.elmCtre);
                const P3 pied = c + unitaire(p - c) * el.e.elmRay;
                if (el.e.elmType == 1 && std::abs(distanceElement(pied, el.e)) < 1e-9) {
                    ++enFace;
                    EXPECT_NEAR(appariee, vraie, 1e-9) << t;
                }
            }
            EXPECT_GT(enFace, 0);
        }
    }
}

// The bi-arcs certified: tangent to the curve at both ends and at their
// junction, with tangent lengths in the ratio asked for; straight ones are
// one line.
struct CasBiArc {
    std::string nom;
    P3 P0, T0, P1, T1;
    double rho;
    std::size_t elements;
};

void PrintTo(const CasBiArc& c, std::ostream* os) {
    *os << c.nom;
}

class BiArc : public ::testing::TestWithParam<CasBiArc> {};

TEST_P(BiArc, TangentAuxBoutsEtALaJonction) {
    const CasBiArc& c = GetParam();
    const P3 T0 = unitaire(c.T0), T1 = unitaire(c.T1);
    Elements els;
    ASSERT_TRUE(biArc(els, vers(c.P0), vers(T0), vers(c.P1), vers(T1), c.rho));
    ASSERT_EQ(els.size(), c.elements);
    const double echelle = len(c.P1 - c.P0);
    // The tangent of an element at its end, from its own geometry.
    auto tangenteFin = [](const tElemChaine& e) {
        if (e.elmType == 2) {
            return unitaire(de(e.elmFin) - de(e.elmDebut));
        }
        // The arc is c + R (cos a u + sin a v), a from 0 to its sweep.
        const P3 u = unitaire(de(e.elmDebut) - de(e.elmCtre));
        const P3 t0 = de(e.elmTngDebut);
        const P3 v = unitaire(t0 - u * produit(t0, u));
        const P3 r = de(e.elmFin) - de(e.elmCtre);
        return unitaire(v * produit(r, u) - u * produit(r, v));
    };
    EXPECT_LT(len(de(els[0].e.elmDebut) - c.P0), 1e-12 * echelle);
    EXPECT_LT(len(de(els[0].e.elmTngDebut) - T0), 1e-12);
    EXPECT_LT(len(de(els[els.size() - 1].e.elmFin) - c.P1), 1e-12 * echelle);
    EXPECT_LT(len(tangenteFin(els[els.size() - 1].e) - T1), 1e-9);
    for (const Element& el : els) {
        if (el.e.elmType == 1) {
            const P3 ctre = de(el.e.elmCtre);
            EXPECT_NEAR(len(de(el.e.elmDebut) - ctre), el.e.elmRay, 1e-12 * el.e.elmRay);
            EXPECT_NEAR(len(de(el.e.elmFin) - ctre), el.e.elmRay, 1e-12 * el.e.elmRay);
            EXPECT_NEAR(produit(de(el.e.elmDebut) - ctre, de(el.e.elmTngDebut)), 0.0,
                        1e-12 * el.e.elmRay);
        }
    }
    if (els.size() == 2) {
        const tElemChaine &e0 = els[0].e, &e1 = els[1].e;
        EXPECT_LT(len(de(e0.elmFin) - de(e1.elmDebut)), 1e-12 * echelle);
        EXPECT_LT(len(tangenteFin(e0) - de(e1.elmTngDebut)), 1e-9);
        // Tangent lengths: chord / (2 cos(half turn)) of each element.
        auto longueurTangente = [](const tElemChaine& e, P3 ta, P3 tb) {
            const double demi = std::acos(std::clamp(produit(ta, tb), -1.0, 1.0)) / 2;
            return len(de(e.elmFin) - de(e.elmDebut)) / (2 * std::cos(demi));
        };
        const P3 TJ = de(e1.elmTngDebut);
        EXPECT_NEAR(longueurTangente(e0, T0, TJ) / longueurTangente(e1, TJ, T1), c.rho, 1e-9);
    }
}

std::vector<CasBiArc> casBiArc() {
    return {
        {"enS", {0, 0}, {1, 0}, {4, 1}, {1, 0}, 1.0, 2},
        {"enSJonctionVersLaFin", {0, 0}, {1, 0}, {4, 1}, {1, 0.2}, 1 / 0.6, 2},
        {"enC", {0, 0}, {1, 0}, {2, 2}, {0, 1}, 1.0, 2},
        {"enCJonctionVersLeDebut", {0, 0}, {1, 0.3}, {2, 2}, {-0.2, 1}, 0.6, 2},
        {"gauche", {0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}, 1.0, 2},
        {"droit", {0, 0}, {1, 0}, {5, 0}, {1, 0}, 1.0, 1},
        {"droitEnBiais", {1, 2, 3}, {1, 1, 1}, {4, 5, 6}, {1, 1, 1}, 0.6, 1},
    };
}

std::string nomBiArc(const ::testing::TestParamInfo<CasBiArc>& info) {
    return info.param.nom;
}

INSTANTIATE_TEST_SUITE_P(Bouts, BiArc, ::testing::ValuesIn(casBiArc()), nomBiArc);

// No bi-arc joins a point to itself, or leaves straight away from an end it
// would have to come back to.
TEST(BiArcImpossible, PointsConfondusOuDemiTour) {
    Elements els;
    EXPECT_FALSE(biArc(els, {1, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 1.0));
    EXPECT_FALSE(biArc(els, {0, 0, 0}, {1, 0, 0}, {-3, 0, 0}, {1, 0, 0}, 1.0));
}

} // namespace
