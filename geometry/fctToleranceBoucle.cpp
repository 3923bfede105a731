#include "geometry/fctToleranceBoucle.h"

#include "geometry/fctToleranceCertificat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace kestrel::ajustement {

namespace {

constexpr double pi = std::numbers::pi;

// An angle brought into [0, 2 pi); a hair below a whole turn is no turn.
double tour(double a) {
    a = std::fmod(a, 2 * pi);
    a = a < 0 ? a + 2 * pi : a;
    return a > 2 * pi - kBalayageDroit ? 0.0 : a;
}

// One part of a path in the plane: an arc turning `sens` (+1 to the left)
// by `balayage`, or a line of `longueur` (sens 0).
struct Partie {
    int sens = 0;
    double balayage = 0.0, longueur = 0.0;
};

// A car's place (x, y) and heading h in the plane.
struct Pose {
    double x = 0, y = 0, h = 0;
};

// Where the car is after part q, arcs being of radius r.
Pose avancer(Pose p, const Partie& q, double r) {
    if (q.sens == 0) {
        return {p.x + q.longueur * std::cos(p.h), p.y + q.longueur * std::sin(p.h), p.h};
    }
    const double s = q.sens;
    const double cx = p.x - s * r * std::sin(p.h), cy = p.y + s * r * std::cos(p.h);
    const double h = p.h + s * q.balayage;
    return {cx + s * r * std::sin(h), cy - s * r * std::cos(h), h};
}

// The heading of a car turning `sens` about the centre (cx, cy) as it
// passes (x, y).
double cap(double x, double y, double cx, double cy, int sens, double r) {
    const double wx = (x - cx) / (sens * r), wy = (y - cy) / (sens * r);
    return std::atan2(wx, -wy);
}

double distanceSegment(const tVct& p, const tVct& a, const tVct& b) {
    const tVct ab = sub(b, a), ap = sub(p, a);
    const double l2 = dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
    return norme(addMul(ap, ab, -t));
}

// The frame of an arc: the centre, the unit vectors to its start (u) and
// along its start tangent (v); its points are c + r (cos a u + sin a v).
struct Repere {
    tVct c{}, u{}, v{};
};

Repere repere(const tElemChaine& e) {
    const tVct w = sub(e.elmDebut, e.elmCtre);
    return {e.elmCtre, vctMul(w, 1.0 / norme(w)), e.elmTngDebut};
}

double distanceElement(const tVct& p, const tElemChaine& e) {
    if (e.elmType != 1) {
        return distanceSegment(p, e.elmDebut, e.elmFin);
    }
    const Repere f = repere(e);
    const tVct q = sub(p, f.c), n = vctVect(f.u, f.v);
    const double x = dot(q, f.u), y = dot(q, f.v), z = dot(q, n);
    // Whether q faces the arc: within a half turn, two signs tell.
    bool face = false;
    if (e.elmBalayage <= pi) {
        const tVct w = sub(e.elmFin, f.c);
        face = y >= 0 && x * dot(w, f.v) - y * dot(w, f.u) >= 0;
    } else {
        double a = std::atan2(y, x);
        a = a < 0 ? a + 2 * pi : a;
        face = a <= e.elmBalayage;
    }
    if (face) {
        return std::hypot(std::hypot(x, y) - e.elmRay, z);
    }
    return std::min(norme(sub(p, e.elmDebut)), norme(sub(p, e.elmFin)));
}

tVct pointElement(const tElemChaine& e, double s) {
    if (e.elmType != 1) {
        return addMul(e.elmDebut, sub(e.elmFin, e.elmDebut), s / e.elmLongueur);
    }
    const Repere f = repere(e);
    const double a = s / e.elmRay;
    return addMul(addMul(f.c, f.u, e.elmRay * std::cos(a)), f.v, e.elmRay * std::sin(a));
}

// The distance from p to the chain. An arc's circle is no farther than the
// arc: arcs whose circle is farther than the nearest element so far are
// skipped.
double distanceChaine(const tVct& p, const std::vector<tElemChaine>& chaine) {
    double d = std::numeric_limits<double>::infinity();
    for (const tElemChaine& e : chaine) {
        if (e.elmType != 1 || std::fabs(norme(sub(p, e.elmCtre)) - e.elmRay) < d) {
            d = std::min(d, distanceElement(p, e));
        }
    }
    return d;
}

// The number of samples of a piece whose speed is at most `vitesse`, for
// samples about `pas` apart.
int echantillonsPiece(double vitesse, double pas, double echantillonsMax) {
    return int(std::clamp(std::ceil(vitesse / pas), 1.0, echantillonsMax));
}

double vitesseMax(const std::array<double, 12>& c) {
    auto longueur = [&](int k) { return norme({c[3 * k], c[3 * k + 1], c[3 * k + 2]}); };
    return longueur(1) + 2 * longueur(2) + 3 * longueur(3);
}

} // namespace

std::vector<std::vector<tElemChaine>> cheminsAuRayon(tVct P0, tVct T0, tVct P1, tVct T1,
                                                     tVct normale, double r, double balayageMax,
                                                     double nulle) {
    std::vector<std::vector<tElemChaine>> chemins;
    const tVct V = sub(P1, P0);
    const double lv = norme(V);
    if (!(r > 0) || !(balayageMax > 0)) {
        return chemins;
    }
    // The plane: its normal from the tangents, or from the chord when they
    // are parallel, or the one given when the two places are on one line
    // (or are one place: a closed curve).
    tVct n = vctVect(T0, T1);
    if (norme(n) < kBalayageDroit) {
        n = vctVect(T0, V);
    }
    double ln = norme(n);
    if (!(ln > kBalayageDroit * std::max(lv, nulle))) {
        n = normale;
        ln = norme(n);
    }
    if (!(ln > 0)) {
        return chemins;
    }
    n = vctMul(n, 1.0 / ln);
    if (std::fabs(dot(V, n)) > kBalayageDroit * lv || std::fabs(dot(T1, n)) > kBalayageDroit ||
        std::fabs(dot(T0, n)) > kBalayageDroit) {
        return chemins;
    }
    // In the plane's frame: P0 at the origin heading along x.
    const tVct X = T0, Y = vctVect(n, T0);
    const double x1 = dot(V, X), y1 = dot(V, Y);
    const double h1 = std::atan2(dot(T1, Y), dot(T1, X));
    auto centre = [&](int sens) { // of the circle turning `sens` through P1
        return std::array<double, 2>{x1 - sens * r * std::sin(h1), y1 + sens * r * std::cos(h1)};
    };

    std::vector<std::vector<Partie>> formes;
    // Arc, line, arc.
    for (int s0 : {1, -1}) {
        for (int s1 : {1, -1}) {
            const auto c1 = centre(s1);
            const double vx = c1[0], vy = c1[1] - s0 * r, d = std::hypot(vx, vy);
            double f = std::atan2(vy, vx), l = d;
            if (s0 != s1) {
                if (d < 2 * r) {
                    continue;
                }
                f += std::asin(2 * r * s0 / d);
                l = std::sqrt(d * d - 4 * r * r);
            }
            formes.push_back(
                {{s0, tour(s0 * f), 0.0}, {0, 0.0, l}, {s1, tour(s1 * (h1 - f)), 0.0}});
        }
    }
    // Three arcs, the middle one the other way round, on either side of the
    // line between the outer two centres.
    for (int s : {1, -1}) {
        const auto c2 = centre(s);
        const double c0x = 0, c0y = s * r;
        const double vx = c2[0] - c0x, vy = c2[1] - c0y, d = std::hypot(vx, vy);
        if (!(d > nulle) || d > 4 * r) {
            continue;
        }
        const double hauteur = std::sqrt(std::max(0.0, 4 * r * r - d * d / 4));
        for (int cote : {1, -1}) {
            const double mx = (c0x + c2[0]) / 2 - cote * hauteur * vy / d;
            const double my = (c0y + c2[1]) / 2 + cote * hauteur * vx / d;
            const double ha = cap((c0x + mx) / 2, (c0y + my) / 2, c0x, c0y, s, r);
            const double hb = cap((mx + c2[0]) / 2, (my + c2[1]) / 2, c2[0], c2[1], s, r);
            formes.push_back({{s, tour(s * ha), 0.0},
                              {-s, tour(-s * (hb - ha)), 0.0},
                              {s, tour(s * (h1 - hb)), 0.0}});
        }
    }

    // Back to the same place with the same tangent: a whole turn either way.
    if (lv <= nulle && angleEntre(T0, T1) <= kBalayageDroit) {
        formes.push_back({{1, 2 * pi, 0.0}});
        formes.push_back({{-1, 2 * pi, 0.0}});
    }

    // Each path in space, every arc cut into equal arcs of at most
    // balayageMax, each element built from the end of the one before; the
    // last ends at P1 itself. Two arcs turning the same way with nothing
    // between are one arc of the same circle.
    for (const auto& forme : formes) {
        std::vector<Partie> parties;
        for (const Partie& q : forme) {
            if (q.sens == 0 ? q.longueur <= nulle : r * q.balayage <= nulle) {
                continue;
            }
            if (q.sens != 0 && !parties.empty() && parties.back().sens == q.sens) {
                parties.back().balayage += q.balayage;
            } else {
                parties.push_back(q);
            }
        }
        std::vector<tVct> points;
        std::vector<bool> droites;
        Pose p;
        for (const Partie& q : parties) {
            // (a sweep over a whole number of them by rounding alone is not
            // cut once more)
            const int k = q.sens == 0 ? 1 : int(std::ceil(q.balayage / balayageMax - 1e-12));
            const Partie bout{q.sens, q.balayage / k, q.longueur};
            for (int i = 0; i < k; ++i) {
                p = avancer(p, bout, r);
                points.push_back(addMul(addMul(P0, X, p.x), Y, p.y));
                droites.push_back(q.sens == 0);
            }
        }
        if (points.empty()) {
            continue;
        }
        points.back() = P1;
        std::vector<tElemChaine> els;
        tVct debut = P0, tangente = T0;
        bool bon = true;
        for (std::size_t i = 0; i < points.size() && bon; ++i) {
            Element el;
            bon = elementDepuis(el, debut, tangente, points[i]) &&
                  (el.e.elmType == 2) == bool(droites[i]);
            if (bon) {
                completer(el);
                els.push_back(el.e);
                debut = points[i];
                tangente = el.e.elmTngFin;
            }
        }
        if (bon && angleEntre(tangente, T1) <= kBalayageDroit) {
            chemins.push_back(std::move(els));
        }
    }
    return chemins;
}

double ecartBorne(const std::vector<std::array<double, 12>>& courbe,
                  const std::vector<tElemChaine>& chaine, double pas) {
    constexpr double kEchantillonsMax = 4096; // per piece or element
    // The curve's samples, piece by piece, with how far the curve strays
    // from the chord between two of them (M2 h^2 / 8, C'' being affine).
    std::vector<std::vector<tVct>> echantillons;
    double fleche = 0.0, pire = 0.0;
    auto versChaine = [&](const tVct& p) { return distanceChaine(p, chaine); };
    for (const auto& c : courbe) {
        const double vitesse = vitesseMax(c);
        const tVct a2{2 * c[6], 2 * c[7], 2 * c[8]};
        const double m2 = std::max(norme(a2), norme(addMul(a2, {c[9], c[10], c[11]}, 6)));
        const int nb = echantillonsPiece(vitesse, pas, kEchantillonsMax);
        const double h = 1.0 / nb, f = m2 * h * h / 8;
        fleche = std::max(fleche, f);
        std::vector<tVct> pts;
        pts.reserve(std::size_t(nb) + 1);
        double dPrec = 0.0;
        for (int i = 0; i <= nb; ++i) {
            pts.push_back(point(c, i == nb ? 1.0 : i * h));
            const double d = versChaine(pts.back());
            if (i > 0) {
                pire = std::max(
                    pire,
                    (dPrec + d + norme(sub(pts[std::size_t(i)], pts[std::size_t(i - 1)]))) / 2 + f);
            }
            dPrec = d;
        }
        echantillons.push_back(std::move(pts));
    }
    // The chain's samples, each against the curve's chords (every chord
    // point within `fleche` of the curve). Chords go by blocks, each within
    // a ball: the block of the last sample's nearest chord is tried first,
    // and a block whose ball is farther than the nearest chord so far is
    // skipped.
    struct Corde {
        tVct a, b;
    };
    struct Bloc {
        tVct centre;
        double rayon;
        std::size_t debut, fin;
    };
    constexpr std::size_t kParBloc = 16;
    std::vector<Corde> cordes;
    std::vector<Bloc> blocs;
    for (const auto& pts : echantillons) {
        for (std::size_t i = 0; i + 1 < pts.size(); i += kParBloc) {
            const std::size_t fin = std::min(pts.size() - 1, i + kParBloc);
            tVct lo = pts[i], hi = pts[i];
            for (std::size_t k = i; k <= fin; ++k) {
                for (int c = 0; c < 3; ++c) {
                    lo[std::size_t(c)] = std::min(lo[std::size_t(c)], pts[k][std::size_t(c)]);
                    hi[std::size_t(c)] = std::max(hi[std::size_t(c)], pts[k][std::size_t(c)]);
                }
            }
            blocs.push_back({vctMul(vctAdd(lo, hi), 0.5), norme(sub(hi, lo)) / 2, cordes.size(),
                             cordes.size() + (fin - i)});
            for (std::size_t k = i; k < fin; ++k) {
                cordes.push_back({pts[k], pts[k + 1]});
            }
        }
    }
    std::size_t dernier = 0;
    auto versCourbe = [&](const tVct& p) {
        double d = std::numeric_limits<double>::infinity();
        auto essayer = [&](std::size_t k) {
            const Bloc& bl = blocs[k];
            if (norme(sub(p, bl.centre)) - bl.rayon >= d) {
                return;
            }
            for (std::size_t i = bl.debut; i < bl.fin; ++i) {
                const double e = distanceSegment(p, cordes[i].a, cordes[i].b);
                if (e < d) {
                    d = e;
                    dernier = k;
                }
            }
        };
        essayer(dernier);
        for (std::size_t k = 0; k < blocs.size(); ++k) {
            essayer(k);
        }
        return d + fleche;
    };
    if (cordes.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    for (const tElemChaine& e : chaine) {
        const int nb = int(std::clamp(std::ceil(e.elmLongueur / pas), 1.0, kEchantillonsMax));
        const double h = e.elmLongueur / nb;
        double dPrec = versCourbe(e.elmDebut);
        for (int i = 1; i <= nb; ++i) {
            const double d = versCourbe(i == nb ? e.elmFin : pointElement(e, i * h));
            pire = std::max(pire, (dPrec + d + h) / 2);
            dPrec = d;
        }
    }
    return pire;
}

} // namespace kestrel::ajustement

namespace kestrel::ajustement {

double ecartEstime(const std::vector<std::array<double, 12>>& courbe,
                   const std::vector<tElemChaine>& chaine, double pas, double plafond) {
    constexpr double kEchantillonsMax = 32;
    std::vector<tVct> pts;
    double pire = 0.0;
    for (const auto& c : courbe) {
        const int nb = echantillonsPiece(vitesseMax(c), pas, kEchantillonsMax);
        for (int i = 0; i <= nb; ++i) {
            pts.push_back(point(c, i == nb ? 1.0 : double(i) / nb));
            pire = std::max(pire, distanceChaine(pts.back(), chaine));
        }
        if (pire >= plafond) {
            return pire;
        }
    }
    for (const tElemChaine& e : chaine) {
        for (const tVct& p : {pointElement(e, e.elmLongueur / 2), e.elmFin}) {
            double d2 = std::numeric_limits<double>::infinity();
            for (const tVct& q : pts) {
                const tVct w = sub(p, q);
                d2 = std::min(d2, dot(w, w));
            }
            pire = std::max(pire, std::sqrt(d2));
        }
        if (pire >= plafond) {
            return pire;
        }
    }
    return pire;
}

} // namespace kestrel::ajustement
