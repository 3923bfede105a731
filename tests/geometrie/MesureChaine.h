#pragma once
// The tests' own measure of a fitted chain: points, tangents and distances
// of its elements rebuilt from their ends and centres, and a dense two-sided
// distance to the spline. Written apart from the kernel, so that a test never
// checks the fit against its own arithmetic.

#include "geometry/fctTolerance.h"
#include "tests/geometrie/Point3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace kestrel::test {

using Coefs = std::array<double, 12>;
using Spline = std::vector<Coefs>;

inline P3 evaluer(const Coefs& c, double t) {
    P3 p;
    double* q[3] = {&p.x, &p.y, &p.z};
    for (int k = 0; k < 3; ++k) {
        *q[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}
inline P3 derivee(const Coefs& c, double t) {
    P3 p;
    double* q[3] = {&p.x, &p.y, &p.z};
    for (int k = 0; k < 3; ++k) {
        *q[k] = c[3 + k] + t * (2 * c[6 + k] + 3 * t * c[9 + k]);
    }
    return p;
}

// The plane frame of an arc element, rebuilt from its centre, its start and
// the side its start tangent points to.
struct Repere {
    P3 c, u, v;
    double r;
};
inline Repere repere(const tElemChaine& e) {
    Repere f;
    f.c = de(e.elmCtre);
    const P3 w = de(e.elmDebut) - f.c;
    f.r = len(w);
    f.u = w * (1 / f.r);
    const P3 t = de(e.elmTngDebut);
    const P3 v = t - f.u * produit(t, f.u);
    f.v = v * (1 / len(v));
    return f;
}
inline P3 pointArc(const Repere& f, double a) {
    return f.c + (f.u * std::cos(a) + f.v * std::sin(a)) * f.r;
}
// Unit tangent of an element at its start or end, from its geometry.
inline P3 tangente(const tElemChaine& e, bool fin) {
    if (e.elmType == 2) {
        const P3 d = de(e.elmFin) - de(e.elmDebut);
        return d * (1 / len(d));
    }
    const Repere f = repere(e);
    const double a = fin ? e.elmBalayage : 0.0;
    return f.v * std::cos(a) - f.u * std::sin(a);
}
inline P3 pointElement(const tElemChaine& e, double s) {
    if (e.elmType == 2) {
        return de(e.elmDebut) + (de(e.elmFin) - de(e.elmDebut)) * s;
    }
    return pointArc(repere(e), s * e.elmBalayage);
}
inline double distanceElement(P3 p, const tElemChaine& e) {
    const P3 a = de(e.elmDebut), b = de(e.elmFin);
    if (e.elmType == 2) {
        const P3 d = b - a;
        const double s = std::clamp(produit(p - a, d) / produit(d, d), 0.0, 1.0);
        return len(p - (a + d * s));
    }
    const Repere f = repere(e);
    const P3 w = p - f.c;
    double ang = std::atan2(produit(w, f.v), produit(w, f.u));
    if (ang < 0) {
        ang += 2 * std::numbers::pi;
    }
    if (ang <= e.elmBalayage) {
        return len(p - pointArc(f, ang));
    }
    return std::min(len(p - a), len(p - b));
}

// Independent dense measure of the two-sided distance between spline and
// chain.
inline double ecartDense(const Spline& s, const tChaineArcs& ch, int parPiece = 300) {
    double pire = 0;
    std::vector<std::pair<P3, std::size_t>> grossier;
    std::vector<double> espacement(s.size(), 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (int k = 0; k <= parPiece; ++k) {
            const P3 p = evaluer(s[i], double(k) / parPiece);
            double d = std::numeric_limits<double>::infinity();
            for (const auto& e : ch.elements) {
                d = std::min(d, distanceElement(p, e));
            }
            pire = std::max(pire, d);
            // About thirty coarse samples per piece, whatever the density,
            // and the largest gap between two of them.
            if (k % std::max(1, parPiece / 30) == 0 || k == parPiece) {
                if (!grossier.empty() && grossier.back().second == i) {
                    espacement[i] = std::max(espacement[i], len(p - grossier.back().first));
                }
                grossier.push_back({p, i});
            }
        }
    }
    for (const auto& e : ch.elements) {
        constexpr int parElement = 60;
        for (int k = 0; k <= parElement; ++k) {
            const P3 q = pointElement(e, double(k) / parElement);
            // Nearest coarse samples, then Newton on |C(t) - q|^2 in every
            // piece that comes near.
            std::vector<double> proche(s.size(), std::numeric_limits<double>::infinity());
            double dm = std::numeric_limits<double>::infinity();
            for (const auto& [p, i] : grossier) {
                proche[i] = std::min(proche[i], len(p - q));
                dm = std::min(dm, proche[i]);
            }
            double best = dm;
            // A piece none of whose points can come nearer than the nearest
            // coarse sample is skipped: its points lie within its largest
            // gap (twice, for the bend between samples) of its samples.
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (proche[i] - 2 * espacement[i] > dm) {
                    continue;
                }
                for (double t0 = 0; t0 <= 1.0; t0 += 1.0 / 30) {
                    double t = t0;
                    for (int it = 0; it < 30; ++it) {
                        const P3 w = evaluer(s[i], t) - q, d1 = derivee(s[i], t);
                        const double g = produit(w, d1), h = produit(d1, d1);
                        if (h == 0) {
                            break;
                        }
                        t = std::clamp(t - g / h, 0.0, 1.0);
                    }
                    best = std::min(best, len(evaluer(s[i], t) - q));
                }
            }
            pire = std::max(pire, best);
        }
    }
    return pire;
}

// Element ends meet, and inside a stretch the tangents agree to angleMax
// (radians).
inline void verifierChaine(const tChaineArcs& ch, double echelle, double angleMax = 1e-9) {
    ASSERT_FALSE(ch.elements.empty());
    for (std::size_t k = 0; k < ch.elements.size(); ++k) {
        const auto& e = ch.elements[k];
        if (e.elmType == 1) {
            // The arc really ends where it says, at its stated sweep.
            EXPECT_LT(len(pointElement(e, 1.0) - de(e.elmFin)), 1e-9 * echelle) << "arc " << k;
        }
        if (k == 0) {
            continue;
        }
        const auto& p = ch.elements[k - 1];
        EXPECT_LT(len(de(p.elmFin) - de(e.elmDebut)), 1e-9 * echelle) << "jonction " << k;
        const bool coin = std::find(ch.debutsTroncons.begin(), ch.debutsTroncons.end(), k) !=
                          ch.debutsTroncons.end();
        if (!coin) {
            const P3 a = tangente(p, true), b = tangente(e, false);
            const double angle = std::atan2(
                len(P3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}),
                produit(a, b));
            EXPECT_LE(angle, angleMax) << "jonction " << k;
        }
    }
}

// Radius and sweep of an arc element measured from its centre, start and
// end, not read from the fields the fit fills.
struct ArcMesure {
    double rayon = 0, balayage = 0;
};
inline ArcMesure mesurerArc(const tElemChaine& e) {
    const Repere f = repere(e);
    const P3 w = de(e.elmFin) - f.c;
    double a = std::atan2(produit(w, f.v), produit(w, f.u));
    if (a <= 1e-12) {
        a += 2 * std::numbers::pi;
    }
    return {f.r, a};
}

} // namespace kestrel::test
