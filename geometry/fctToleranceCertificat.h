#pragma once
// The bi-arcs of the fit within a tolerance, and the certified bound of the
// distance between one of them and the stretch of spline it stands for.
//
// The bound: curve samples are paired with points of the bi-arc (radial
// projection on the element each faces; the junction with the curve point
// facing it). Between two neighbouring pairs the curve lies within M2 h^2 / 8
// of its chord (M2 the larger |C''| of the two ends, which is the largest on
// the interval since C'' is affine), the arc within the sagitta of its chord,
// and the two chords within the larger pair distance of each other. Their sum
// bounds the distance both ways. Intervals whose bound is above the
// tolerance are halved; a bi-arc whose bound cannot be brought under it is
// not certified.

#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctSegment.h"
#include "geometry/fctTolerance.h"
#include "geometry/tVct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace kestrel::ajustement {

// An element that would turn by less than this angle (radians) is a line. The
// tangent of a line and of the arc it replaces differ by at most half of it,
// so junctions stay tangent well within 1e-9 rad.
inline constexpr double kBalayageDroit = 1e-9;
// Added to every certified bound: the rounding of the evaluations, relative
// to the size of the spline (the sum of the lengths of its coefficients).
inline constexpr double kMargeArrondi = 1e-12;

// Local, inlined vector arithmetic: this fit is not bound to the bit-exact
// operation order of the fixed-count bi-arcs, and runs millions of times.
inline double dot(const tVct& a, const tVct& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline tVct sub(const tVct& a, const tVct& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline tVct addMul(const tVct& a, const tVct& b, double s) {
    return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s};
}
inline double norme(const tVct& a) {
    return std::sqrt(dot(a, a));
}
// The angle between two vectors, in [0, pi].
inline double angleEntre(const tVct& a, const tVct& b) {
    return std::atan2(norme(vctVect(a, b)), dot(a, b));
}

using Coefs = std::array<double, 12>;

// The point of a piece at t.
inline tVct point(const Coefs& c, double t) {
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}

// One element being built, with the frame used to project onto it: an arc is
// c + r (cos a u + sin a v) for a in [0, balayage]; a line is debut + s u for
// s in [0, longueur].
struct Element {
    tElemChaine e;
    tVct u{}, v{};
    // Arcs: the unit direction of the end from the centre in the (u, v)
    // frame, and its pseudo-angle.
    double finX = 1.0, finY = 0.0, finPseudo = 0.0;
    // The chord, and the two sides of the half sweep's angle (sweep and
    // length are left to `completer`: most bi-arcs tried are only certified).
    double corde = 0.0, n = 0.0, dT = 1.0;
};

// Sweep and length of an arc.
inline void completer(Element& el) {
    if (el.e.elmType == 1) {
        el.e.elmBalayage = 2 * std::atan2(el.n, el.dT);
        el.e.elmLongueur = el.e.elmRay * el.e.elmBalayage;
    }
}

inline double longueur(Element el) {
    completer(el);
    return el.e.elmLongueur;
}

// The bi-arc construction is defined here, inline: the candidate graph tries
// bi-arcs by the hundred thousand, and a call into another file shows in the
// time of the fit.

// A stand-in for the angle of (x, y) in [0, 2 pi) that needs no arctangent:
// in [0, 4), increasing with the angle, and a quarter turn adds exactly 1
// (each quadrant is the first one turned), so two directions are at most a
// quarter turn apart, counterclockwise, when their pseudo-angles differ by at
// most 1.
inline double pseudoAngle(double x, double y) {
    if (y >= 0) {
        if (x >= 0) {
            return x + y == 0 ? 0.0 : y / (x + y);
        }
        return 1 + (-x) / (y - x);
    }
    if (x <= 0) {
        return 2 + (-y) / (-x - y);
    }
    return 3 + x / (x - y);
}

// The element leaving A along the unit tangent TA and ending at B. False when
// there is none (B = A, or B straight behind A).
inline bool elementDepuis(Element& el, tVct A, tVct TA, tVct B) {
    const tVct D = sub(B, A);
    const double dd2 = dot(D, D);
    if (dd2 == 0.0) {
        return false;
    }
    const double dT = dot(D, TA);
    const tVct N = addMul(D, TA, -dT);
    const double n = norme(N);
    // The half sweep is atan2(n, dT): below kBalayageDroit / 2 (whose tangent
    // is itself in double precision) the element is a line; above pi less
    // that, it is a full turn.
    constexpr double tanDemi = kBalayageDroit / 2;
    const double dd = std::sqrt(dd2);
    el.e.elmDebut = A;
    el.e.elmFin = B;
    el.corde = dd;
    el.n = n;
    el.dT = dT;
    if (dT > 0 && n < dT * tanDemi) {
        el.e.elmType = 2;
        el.e.elmCtre = vctMul(vctAdd(A, B), 0.5);
        el.e.elmRay = 0.0;
        el.e.elmBalayage = 0.0;
        el.e.elmLongueur = dd;
        el.u = vctMul(D, 1.0 / dd);
        el.e.elmTngDebut = el.u;
        el.e.elmTngFin = el.u;
        return true;
    }
    if (dT < 0 && n <= -dT * tanDemi) {
        return false;
    }
    const double r = diviser(dd2, 2 * n, "AjusterSpline (rayon d'un arc)");
    el.e.elmType = 1;
    el.e.elmRay = r;
    el.e.elmCtre = addMul(A, N, r / n);
    // The frame pairs curve points by their angle about the centre, and
    // must be orthonormal: on a nearly straight arc, N is the small
    // difference of D and its part along TA and keeps a part along TA of
    // the order of D's rounding, which, times the radius, would put every
    // paired point millimetres off (0.006 on an arc of radius 1.2e7). The
    // centre stays where N puts it.
    const tVct Nu = addMul(N, TA, -dot(N, TA));
    el.u = vctMul(Nu, -1.0 / norme(Nu));
    el.v = TA;
    el.e.elmTngDebut = TA;
    const tVct Du = vctMul(D, 1.0 / dd);
    el.e.elmTngFin = addMul(vctMul(TA, -1.0), Du, 2 * dot(Du, TA));
    const tVct w = sub(B, el.e.elmCtre);
    const double x = dot(w, el.u), y = dot(w, el.v), l = std::sqrt(x * x + y * y);
    el.finX = x / l;
    el.finY = y / l;
    el.finPseudo = pseudoAngle(x, y);
    return true;
}

// The one to three elements of a bi-arc or of an arc-line-arc path, held
// without allocating: they are built by the hundred thousand.
class Elements {
  public:
    void clear() { n_ = 0; }
    void push_back(const Element& e) { el_[n_++] = e; }
    std::size_t size() const { return n_; }
    const Element& operator[](std::size_t i) const { return el_[i]; }
    const Element* begin() const { return el_.data(); }
    const Element* end() const { return el_.data() + n_; }

  private:
    std::array<Element, 3> el_{};
    std::size_t n_ = 0;
};

// The bi-arc from (P0, T0) to (P1, T1) whose tangent lengths are in the ratio
// rho : 1. A straight bi-arc becomes one line. False when there is none.
inline bool biArc(Elements& els, tVct P0, tVct T0, tVct P1, tVct T1, double rho) {
    els.clear();
    const tVct V = sub(P1, P0);
    const double VV = dot(V, V);
    if (VV == 0.0) {
        return false;
    }
    const double VS = dot(V, addMul(T1, T0, rho));
    const double q = 2 * rho * (1 - dot(T0, T1));
    // The positive root of q a^2 + 2 VS a - VV = 0, written without the
    // cancellation of the usual formula (and valid for q = 0).
    const double den = VS + std::sqrt(std::max(0.0, VS * VS + q * VV));
    if (!(den > 1e-12 * std::sqrt(VV))) {
        return false;
    }
    const double alpha = VV / den;
    const double beta = rho * alpha;
    const tVct Q0 = addMul(P0, T0, beta);
    const tVct Q1 = addMul(P1, T1, -alpha);
    const tVct QQ = sub(Q1, Q0);
    const double lq = norme(QQ);
    if (!(lq > 0.0)) {
        return false;
    }
    const tVct J = addMul(Q0, QQ, beta / (alpha + beta));
    const tVct TJ = vctMul(QQ, 1.0 / lq);
    Element e0, e1;
    if (!elementDepuis(e0, P0, T0, J) || !elementDepuis(e1, J, TJ, P1)) {
        return false;
    }
    if (e0.e.elmType == 2 && e1.e.elmType == 2) {
        Element ligne;
        if (elementDepuis(ligne, P0, T0, P1) && ligne.e.elmType == 2 &&
            angleEntre(ligne.u, T1) < kBalayageDroit) {
            els.push_back(ligne);
            return true;
        }
    }
    els.push_back(e0);
    els.push_back(e1);
    return true;
}

// The line from P0 to P1 where both tangents turn from its direction by less
// than `angle` (see GrapheCandidats: the least turn arcs of the largest
// radius can carry in double precision). False elsewhere.
inline bool ligneDroite(Elements& els, tVct P0, tVct T0, tVct P1, tVct T1, double angle) {
    els.clear();
    const tVct V = sub(P1, P0);
    const double lv = norme(V);
    if (!(lv > 0.0)) {
        return false;
    }
    const tVct u = vctMul(V, 1.0 / lv);
    Element el;
    if (!(angleEntre(u, T0) < angle && angleEntre(u, T1) < angle) ||
        !elementDepuis(el, P0, u, P1) || el.e.elmType != 2) {
        return false;
    }
    els.push_back(el);
    return true;
}

// The shortest path from (P0, T0) to (P1, T1) made of an arc of radius r, a
// line and an arc of radius r, each arc turning either way and less than a
// half turn, in the plane of the four (false when they are not in one plane,
// or when no such path exists). Where a bi-arc's arcs are too flat for a
// machine, it joins the same breakpoints with the same tangents through arcs
// no flatter than r. Arcs and lines of no length (below `nulle`) are left
// out; at least one element remains.
inline bool arcLigneArc(Elements& els, tVct P0, tVct T0, tVct P1, tVct T1, double r, double nulle) {
    els.clear();
    const tVct V = sub(P1, P0);
    const double lv = norme(V);
    if (!(lv > nulle)) {
        return false;
    }
    // The plane: its normal from the tangents, or from the chord when they
    // are parallel.
    tVct n = vctVect(T0, T1);
    if (norme(n) < kBalayageDroit) {
        n = vctVect(T0, V);
    }
    const double ln = norme(n);
    if (!(ln > kBalayageDroit * lv)) {
        return false; // all on one line: a bi-arc's single line serves
    }
    n = vctMul(n, 1.0 / ln);
    if (std::fabs(dot(V, n)) > kBalayageDroit * lv || std::fabs(dot(T1, n)) > kBalayageDroit) {
        return false;
    }
    const tVct X = T0, Y = vctVect(n, T0);
    // In the plane's frame: P0 at the origin heading along x.
    const double x1 = dot(V, X), y1 = dot(V, Y);
    const double h1 = std::atan2(dot(T1, Y), dot(T1, X));
    constexpr double pi = std::numbers::pi;
    auto angle = [&](double a) { // in [0, 2 pi)
        a = std::fmod(a, 2 * pi);
        return a < 0 ? a + 2 * pi : a;
    };
    double meilleure = std::numeric_limits<double>::infinity();
    double s0 = 0, phi = 0, ligne = 0, b0 = 0, b1 = 0;
    for (int sens0 : {1, -1}) {
        for (int sens1 : {1, -1}) {
            // Centres: left of the heading for a left turn.
            const double c0x = 0, c0y = sens0 * r;
            const double c1x = x1 - sens1 * r * std::sin(h1), c1y = y1 + sens1 * r * std::cos(h1);
            const double vx = c1x - c0x, vy = c1y - c0y, d = std::hypot(vx, vy);
            double f = std::atan2(vy, vx), l = d;
            if (sens0 != sens1) {
                if (d < 2 * r) {
                    continue;
                }
                f += std::asin(2 * r * sens0 / d);
                l = std::sqrt(d * d - 4 * r * r);
            }
            double a0 = angle(sens0 * f), a1 = angle(sens1 * (h1 - f));
            a0 = a0 > 2 * pi - kBalayageDroit ? 0.0 : a0;
            a1 = a1 > 2 * pi - kBalayageDroit ? 0.0 : a1;
            if (a0 >= pi || a1 >= pi) {
                continue;
            }
            const double longueur = r * (a0 + a1) + l;
            if (longueur < meilleure) {
                meilleure = longueur;
                s0 = sens0;
                phi = f;
                ligne = l;
                b0 = a0;
                b1 = a1;
            }
        }
    }
    if (!std::isfinite(meilleure)) {
        return false;
    }
    // Back in space: the line's direction and the points where it touches
    // the two circles.
    const tVct E = addMul(vctMul(X, std::cos(phi)), Y, std::sin(phi));
    const tVct N0 = addMul(vctMul(X, -std::sin(phi)), Y, std::cos(phi));
    const tVct C0 = addMul(P0, Y, s0 * r);
    const tVct A = addMul(C0, N0, -s0 * r);
    const tVct B = addMul(A, E, ligne);
    // The elements kept, each from the end of the one before; the last one
    // ends at P1 itself.
    const bool arc0 = r * b0 > nulle, droite = ligne > nulle, arc1 = r * b1 > nulle;
    Element el;
    tVct debut = P0, tangente = T0;
    auto ajouter = [&](const tVct& fin, bool doitEtreDroite) {
        if (!elementDepuis(el, debut, tangente, fin) || (doitEtreDroite && el.e.elmType != 2)) {
            return false;
        }
        els.push_back(el);
        debut = fin;
        tangente = el.e.elmTngFin;
        return true;
    };
    if (arc0 && !ajouter(droite || arc1 ? A : P1, false)) {
        return false;
    }
    if (droite && !ajouter(arc1 ? B : P1, true)) {
        return false;
    }
    if ((arc1 || els.size() == 0) && !ajouter(P1, false)) {
        return false;
    }
    // Short arcs of a large radius, rebuilt from their ends, may reach P1
    // turned by more than rounding: the path would not be tangent there.
    return angleEntre(els[els.size() - 1].e.elmTngFin, T1) <= kBalayageDroit / 2;
}

// A place on the spline: a piece and a parameter of it.
struct Lieu {
    int piece = 0;
    double t = 0.0;
};

// Certifies bi-arcs against the pieces of one spline.
//
// Whole pieces spanned by a bi-arc are first taken together: a balanced tree
// over the pieces keeps, per range of pieces, a bound of the two-way distance
// between the curve on the range and the chord from its first point to its
// last. A range whose chord is paired with the bi-arc within the tolerance
// is certified at once; only the ranges that are not are split, down to the
// samples of single pieces. Certifying a long bi-arc costs the logarithm of
// the pieces it spans where the curve is comfortably within the tolerance,
// not their number.
class Certificateur {
  public:
    // `echelle`: the size of the spline, which scales the rounding margin.
    Certificateur(const std::vector<tSegment>& pieces, double echelle);

    // The certified bound of the distance, both ways, between the curve from
    // a to b (a before b, in the order of the pieces) and the elements, which
    // run from the curve point at a to the one at b; -1 when it cannot be
    // shown to be within `tau`. Halving stops once the bound is within `tau`,
    // so a larger `tau` may give a larger (still certified) bound.
    double certifier(const Lieu& a, const Lieu& b, const Elements& els, double tau) const;

    // The distance from the curve point at q to the point of `el` it is
    // paired with: a true distance to the element, not a bound.
    double distanceAppariee(const Lieu& q, const Element& el) const;
    // The least of those distances over the elements: the curve point is
    // evaluated once.
    double distanceAppariee(const Lieu& q, const Elements& els) const;

    // The distance from the curve point at q to the nearest point of the
    // elements: no certified bound of a deviation over a span holding q is
    // below it.
    double distanceAuPlusPres(const Lieu& q, const Elements& els) const;

    // What every bound has added for rounding.
    double marge() const { return marge_; }

  private:
    // One pairing of a curve sample with a point of an element.
    struct Paire {
        int piece = 0;
        double t = 0.0;
        tVct C{};
        double m2 = 0.0;           // |C''(t)|
        double pos = 0.0;          // pseudo-angle (arc) or distance (line) of the paired point
        double ex = 1.0, ey = 0.0; // arcs: unit direction of the paired point from the centre
        double d = 0.0;            // |C - paired point|
    };
    // A point of the sampled curve; `noeud` >= 0 when the stretch of curve
    // from the point before it is that range of whole pieces of the tree.
    struct Pas {
        Lieu lieu;
        int noeud = -1;
    };
    // A range of whole pieces [premiere, derniere], the bound of the
    // distance between its curve and its chord, and its children in order:
    // two halves, or, for an odd count, the halves either side of its middle
    // piece and that piece (so that the tree of a reversed spline is this
    // one's mirror); none for a single piece.
    struct Plage {
        int premiere = 0, derniere = 0;
        double fleche = 0.0;
        std::array<int, 3> enfants{};
        int nbEnfants = 0;
    };
    int construire(int premiere, int derniere);
    // The ranges of the tree that cover pieces [de, a], in order, as steps.
    void couvrir(int i, int de, int a, std::vector<Pas>& pas) const;
    // Replaces the range step at k by its children (or a single piece by its
    // samples).
    void deplier(std::vector<Pas>& pas, std::size_t k) const;
    void echantillonner(std::vector<Pas>& pas, int piece, double ta, double tb) const;
    Paire apparier(int piece, double t, const Element& el) const;
    // The least distance from the curve point at q to the elements: paired,
    // or with `deuxBouts`, to the nearest point of each.
    double distanceAuxElements(const Lieu& q, const Elements& els, bool deuxBouts) const;
    static void apparierPoint(Paire& p, const Element& el);
    void intervalle(const Paire& a, const Paire& b, int noeud, const Element& el, double tau,
                    int prof, double& pire, int& budget) const;

    const std::vector<tSegment>& pieces_;
    double marge_;
    std::vector<Plage> plages_; // the tree
    int racine_ = 0;
    mutable std::vector<Pas> pas_; // reused by certifier
    // Reused by certifier: the pairs of its steps with each element, and
    // the largest paired distance of the bi-arc being certified.
    mutable std::vector<Paire> paires0_, paires1_;
    mutable double cible_ = 0.0;
};

} // namespace kestrel::ajustement
