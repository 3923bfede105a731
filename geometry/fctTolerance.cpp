#include "geometry/fctTolerance.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctMaths.h"
#include "geometry/fctSegment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

namespace kestrel {

namespace {

// --- Tolerances of the fit, each scale-free -------------------------------

// Two pieces whose tangents at their common point differ by more than this
// angle (radians) meet at a corner, which the chain keeps. Splines whose
// control points were written with six significant digits are tangent-
// continuous only to about 1e-6 rad at their joints; those joints are spanned.
constexpr double kAngleCoin = 1e-5;
// Two pieces whose ends lie further apart than this fraction of the size of
// the spline do not touch: the chain restarts at the next piece, as the curve
// does.
constexpr double kEcartJointRelatif = 1e-9;
// An element that would turn by less than this angle (radians) is a line. The
// tangent of a line and of the arc it replaces differ by at most half of it,
// so junctions stay tangent well within 1e-9 rad.
constexpr double kBalayageDroit = 1e-9;
// Added to every certified bound: the rounding of the evaluations, relative
// to the size of the spline (the sum of the lengths of its coefficients).
constexpr double kMargeArrondi = 1e-12;
// Candidate breakpoints wanted per bi-arc on the second pass.
constexpr double kParBiArc = 8;
// Most candidate breakpoints a piece is given on the second pass.
constexpr int kCandidatsMax = 512;
// Sampling intervals per piece when a bi-arc is certified, before the
// intervals whose bound is above the tolerance are halved.
constexpr int kIntervallesParPiece = 8;
// Halvings of one sampling interval, and samples per bi-arc, before the
// bi-arc is given up as not certifiable (it is then simply not used).
constexpr int kProfondeurMax = 24;
constexpr int kEchantillonsMax = 4096;
// Halvings of the gap between two candidates before the tolerance is declared
// out of reach of double precision.
constexpr double kEcartCandidatsMin = 1e-12;
// A scan over the breakpoints that follow (or precede) a candidate stops after
// this many bi-arcs in a row fail, spanning at least this part of a piece
// (on dense candidates, a short run of failures may hide bi-arcs that fit).
constexpr int kEchecsConsecutifs = 3;
constexpr double kEcartEchecs = 0.5;
// ... and after this many candidates one by one: on a long smooth spline of
// many pieces (a circle written as a hundred arcs) every bi-arc would fit and
// the scan would grow with the square of the length. When the last of them
// still fits, the scan goes on by doubling steps, then halves the gap between
// the last bi-arc that fits and the first that does not: the farthest reach
// is found in a few bi-arcs.
constexpr std::size_t kPorteeMax = 64;
// Ratios of the tangent lengths tried when the equal-tangent bi-arc fails: the
// junction moves toward one end or the other.
constexpr double kRapports[] = {0.6, 1.0 / 0.6};
// Deviations closer than this (relative) count as equal when two chains of
// the same size are compared: the certified bounds of a bi-arc and of its
// reverse differ by the rounding of the junction search.
constexpr double kEgaliteEcart = 1e-6;

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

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

using Coefs = std::array<double, 12>;

tVct point(const Coefs& c, double t) {
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
    }
    return p;
}

double normeSeconde(const Coefs& c, double t) {
    tVct e;
    for (int k = 0; k < 3; ++k) {
        e[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
    }
    return norme(e);
}

tVct unitaire(tVct v, const char* quoi) {
    return Normalise(v, quoi);
}

double angleEntre(tVct a, tVct b) {
    return std::atan2(norme(vctVect(a, b)), dot(a, b));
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
void completer(Element& el) {
    if (el.e.elmType == 1) {
        el.e.elmBalayage = 2 * std::atan2(el.n, el.dT);
        el.e.elmLongueur = el.e.elmRay * el.e.elmBalayage;
    }
}

double longueur(Element el) {
    completer(el);
    return el.e.elmLongueur;
}

// A stand-in for the angle of (x, y) in [0, 2 pi) that needs no arctangent:
// in [0, 4), increasing with the angle, and a quarter turn adds exactly 1
// (each quadrant is the first one turned), so two directions are at most a
// quarter turn apart, counterclockwise, when their pseudo-angles differ by at
// most 1.
double pseudoAngle(double x, double y) {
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
bool elementDepuis(Element& el, tVct A, tVct TA, tVct B) {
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
    el.u = vctMul(N, -1.0 / n);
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

// The one or two elements of a bi-arc, held without allocating: bi-arcs are
// built by the hundred thousand.
class Elements {
  public:
    void clear() { n_ = 0; }
    void push_back(const Element& e) { el_[n_++] = e; }
    std::size_t size() const { return n_; }
    const Element& operator[](std::size_t i) const { return el_[i]; }
    const Element* begin() const { return el_.data(); }
    const Element* end() const { return el_.data() + n_; }

  private:
    std::array<Element, 2> el_{};
    std::size_t n_ = 0;
};

// The bi-arc from (P0, T0) to (P1, T1) whose tangent lengths are in the ratio
// rho : 1. A straight bi-arc becomes one line. False when there is none.
bool biArc(Elements& els, tVct P0, tVct T0, tVct P1, tVct T1, double rho) {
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

// A stretch of the spline without corner: pieces [premiere, derniere] of the
// list of pieces.
struct Troncon {
    int premiere = 0;
    int derniere = 0;
};

struct Noeud {
    int piece = 0;
    double t = 0.0;
    tVct P{};
    tVct T{};
};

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

// A curve sample of a certification.
struct Echantillon {
    int piece;
    double t;
};

struct Part {
    int piece;
    double ta, tb;
};

class Ajusteur {
  public:
    Ajusteur(const std::vector<tSegment>& pieces, double tau, double lmin, double echelle)
        : pieces_(pieces), tau_(tau), lmin_(lmin), marge_(kMargeArrondi * echelle),
          longueurNulle_(kEcartJointRelatif * echelle) {}

    // Fits one stretch with `candidats` breakpoints first offered per piece,
    // then again, denser, on the pieces that first chain cuts more than once.
    void ajusterTroncon(const Troncon& tr, int candidats, tChaineArcs& chaine);
    // The certified deviation of the equal-tangent bi-arc between two
    // parameters of one piece, found to within a thousandth of itself.
    double ecartBiArc(int piece, double ta, double tb);

  private:
    struct Arete {
        bool connue = false; // evaluated already
        bool valide = false;
        double ecart = 0.0;
        double rho = 1.0;
        int nbElem = 0;
        int nbCourts = 0;
    };

    Noeud noeud(int piece, double t) const;
    Paire apparier(int piece, double t, const Element& el) const;
    // The (piece, parameter) at fraction f of the parameter span from a to b.
    Part partA(const Noeud& a, const Noeud& b, double f) const;
    double certifier(const Noeud& a, const Noeud& b, const Elements& els) const;
    void intervalle(const Paire& a, const Paire& b, const Element& el, int prof, double& pire,
                    int& budget) const;
    Arete evaluer(const Noeud& a, const Noeud& b) const;
    const Arete& arete(std::size_t i, std::size_t j);
    // The candidate breakpoints of the stretch, `candidats[p]` on its p-th
    // piece, in noeuds_.
    void placerNoeuds(const std::vector<int>& candidats);
    // The best chain over noeuds_, as indexes of its breakpoints.
    // With `deuxSeulement`, only the chains of at most two bi-arcs.
    std::vector<std::size_t> cheminMinimal(bool deuxSeulement = false);
    // (short elements, elements, largest deviation) of a chain over noeuds_.
    std::tuple<int, int, double> bilan(const std::vector<std::size_t>& chemin);
    // Whether some candidate might join both ends of the stretch by a line
    // each (a bi-arc of one element, whatever its deviation).
    bool deuxLignes() const;

    const std::vector<tSegment>& pieces_;
    double tau_, lmin_, marge_, longueurNulle_;
    Troncon tr_{};
    std::vector<Noeud> noeuds_;
    // Edges from candidate i to i + 1 .. i + largeur_, largeur_ per i; the
    // longer ones found by the doubling scan, per i.
    std::size_t largeur_ = 0;
    std::vector<Arete> aretes_;
    std::vector<std::vector<std::pair<std::size_t, Arete>>> lointaines_, lointainesPrec_;
    // The edges of the first pass, reused by the second for the candidates
    // both passes share (the same breakpoint gives the same bi-arc).
    std::vector<Noeud> noeudsPrec_;
    std::size_t largeurPrec_ = 0;
    std::vector<Arete> aretesPrec_;
    std::vector<std::size_t> indicePrec_;           // index in noeudsPrec_, or npos
    mutable std::vector<Echantillon> echantillons_; // reused by certifier
    std::vector<Arete> voisins_; // edge k - 1 -> k, found while placing the candidates
    std::vector<Noeud> grille_, pile_;
    std::vector<std::vector<std::size_t>> successeurs_;
};

Noeud Ajusteur::noeud(int piece, double t) const {
    Noeud n;
    n.piece = piece;
    n.t = t;
    const tSegment& sg = pieces_[piece];
    n.P = point(sg.sgCoefSW, t);
    if (t == 0.0 && piece > tr_.premiere) {
        // A joint spanned by the chain: both pieces' tangents, averaged.
        const tVct avant = ptTangteBalise(pieces_[piece - 1], 1.0);
        n.T = unitaire(vctAdd(avant, ptTangteBalise(sg, 0.0)), "AjusterSpline (tangente au joint)");
    } else if (t == 0.0 || t == 1.0) {
        n.T = ptTangteBalise(sg, t);
    } else {
        n.T = ptTangte(sg, t);
    }
    for (double x : n.P) {
        verifierFini(x, "AjusterSpline (point de la spline)");
    }
    return n;
}

Part Ajusteur::partA(const Noeud& a, const Noeud& b, double f) const {
    const double ua = a.piece + a.t, ub = b.piece + b.t;
    const double u = ua + f * (ub - ua);
    const int piece = std::clamp(int(std::floor(u)), a.piece, b.piece);
    const double t = std::clamp(u - piece, 0.0, 1.0);
    return {piece, t, t};
}

Paire Ajusteur::apparier(int piece, double t, const Element& el) const {
    Paire p;
    p.piece = piece;
    p.t = t;
    const Coefs& c = pieces_[piece].sgCoefSW;
    p.C = point(c, t);
    p.m2 = normeSeconde(c, t);
    tVct b;
    if (el.e.elmType == 2) {
        const double s = std::clamp(dot(sub(p.C, el.e.elmDebut), el.u), 0.0, el.e.elmLongueur);
        b = addMul(el.e.elmDebut, el.u, s);
        p.pos = s;
    } else {
        const tVct w = sub(p.C, el.e.elmCtre);
        const double x = dot(w, el.u), y = dot(w, el.v);
        double a = pseudoAngle(x, y);
        const double phi = el.finPseudo;
        const double rho = std::sqrt(x * x + y * y);
        if (a > phi || rho == 0.0) {
            // Outside the arc's angle: its nearer end.
            const bool fin = a > phi && a - phi < 4 - a;
            a = fin ? phi : 0.0;
            b = fin ? el.e.elmFin : el.e.elmDebut;
            p.ex = fin ? el.finX : 1.0;
            p.ey = fin ? el.finY : 0.0;
        } else {
            // The radial projection on the circle, in the arc's plane.
            const double k = el.e.elmRay / rho;
            b = addMul(addMul(el.e.elmCtre, el.u, x * k), el.v, y * k);
            p.ex = x / rho;
            p.ey = y / rho;
        }
        p.pos = a;
    }
    p.d = norme(sub(p.C, b));
    verifierFini(p.d, "AjusterSpline (écart)");
    return p;
}

void Ajusteur::intervalle(const Paire& a, const Paire& b, const Element& el, int prof, double& pire,
                          int& budget) const {
    if (pire < 0) {
        return;
    }
    const bool memePiece = a.piece == b.piece;
    double borne = std::max(a.d, b.d) + marge_;
    const double dmax = borne;
    if (memePiece) {
        const double h = b.t - a.t;
        borne += std::max(a.m2, b.m2) * h * h / 8;
    } else {
        // Across a joint: the curve jumps from one end to the other (by
        // rounding only, on a spanned joint).
        borne += norme(sub(a.C, b.C)) / 2;
    }
    bool aCouper = false;
    if (el.e.elmType == 1) {
        if (std::fabs(b.pos - a.pos) > 1) {
            aCouper = true; // more than a quarter turn apart
        } else {
            // The sagitta of the chord, from the half chord q = sin(delta/2)
            // of the unit circle, without cancellation.
            const double dx = b.ex - a.ex, dy = b.ey - a.ey;
            const double q2 = std::min(1.0, (dx * dx + dy * dy) / 4);
            borne += el.e.elmRay * q2 / (1 + std::sqrt(1 - q2));
        }
    }
    if (!aCouper && borne <= tau_) {
        pire = std::max(pire, borne);
        return;
    }
    if (dmax > tau_ || !memePiece || prof >= kProfondeurMax || --budget < 0) {
        pire = -1;
        return;
    }
    const Paire m = apparier(a.piece, (a.t + b.t) / 2, el);
    intervalle(a, m, el, prof + 1, pire, budget);
    intervalle(m, b, el, prof + 1, pire, budget);
}

// The certified bound of the distance, both ways, between the curve from a to
// b and the elements; -1 when it cannot be shown to be within the tolerance.
double Ajusteur::certifier(const Noeud& a, const Noeud& b, const Elements& els) const {
    std::vector<Echantillon>& ech = echantillons_;
    ech.clear();
    auto echantillonner = [&](int piece, double ta, double tb) {
        const int n = std::max(2, int(std::ceil(kIntervallesParPiece * (tb - ta))));
        for (int k = 0; k <= n; ++k) {
            const double t = k == n ? tb : ta + (tb - ta) * (double(k) / n);
            ech.push_back({piece, t});
        }
    };
    // The parts of the pieces from a to b.
    if (a.piece == b.piece) {
        echantillonner(a.piece, a.t, b.t);
    } else {
        echantillonner(a.piece, a.t, 1.0);
        for (int p = a.piece + 1; p < b.piece; ++p) {
            echantillonner(p, 0.0, 1.0);
        }
        if (b.t > 0.0) {
            echantillonner(b.piece, 0.0, b.t);
        }
    }
    double pire = 0.0;
    int budget = kEchantillonsMax;
    auto suite = [&](std::size_t de, std::size_t a_, const Element& el, const Paire* premiere,
                     const Paire* derniere) {
        // Pairs samples de..a_ (inclusive) with `el`, with optional fixed pairs
        // before and after.
        Paire prec;
        bool aPrec = false;
        if (premiere) {
            prec = *premiere;
            aPrec = true;
        }
        for (std::size_t k = de; k <= a_ && k < ech.size() && pire >= 0; ++k) {
            const Paire cour = apparier(ech[k].piece, ech[k].t, el);
            if (aPrec) {
                intervalle(prec, cour, el, 0, pire, budget);
            }
            prec = cour;
            aPrec = true;
        }
        if (derniere && aPrec && pire >= 0) {
            intervalle(prec, *derniere, el, 0, pire, budget);
        }
    };
    if (els.size() == 1) {
        suite(0, ech.size() - 1, els[0], nullptr, nullptr);
        return pire;
    }
    // The curve point facing the junction: where (C - J).TJ changes sign.
    const tVct J = els[1].e.elmDebut;
    const tVct TJ = els[1].e.elmTngDebut;
    auto f = [&](int piece, double t) {
        return dot(sub(point(pieces_[piece].sgCoefSW, t), J), TJ);
    };
    std::size_t k1 = ech.size();
    double fAvant = 0.0, fApres = 0.0;
    for (std::size_t k = 0; k < ech.size(); ++k) {
        fApres = f(ech[k].piece, ech[k].t);
        if (fApres > 0) {
            k1 = k;
            break;
        }
        fAvant = fApres;
    }
    // Samples [0, avant] pair with the first element, [apres, end] with the
    // second; the junction pairs with the curve point C(tJ) between them.
    int pieceJ;
    double tJ;
    std::size_t avant = 0, apres = 0;
    bool premierVide = false, secondVide = false;
    if (k1 == 0) {
        // Every sample lies past the junction: it faces the start.
        pieceJ = ech[0].piece;
        tJ = ech[0].t;
        premierVide = true;
        apres = 1;
    } else if (k1 == ech.size()) {
        // No sample lies past the junction: it faces the end.
        pieceJ = ech.back().piece;
        tJ = ech.back().t;
        avant = ech.size() - 2;
        secondVide = true;
    } else if (ech[k1 - 1].piece == ech[k1].piece) {
        // The sign change, bracketed to 2^-20 of the sampling interval by
        // false position (Illinois): f is nearly affine there, so a few steps
        // do what twenty halvings would.
        double lo = ech[k1 - 1].t, hi = ech[k1].t, flo = fAvant, fhi = fApres;
        pieceJ = ech[k1].piece;
        const double largeur = (hi - lo) * 0x1p-20;
        int cote = 0;
        for (int it = 0; it < 60 && hi - lo > largeur; ++it) {
            double mi = lo + (hi - lo) * (flo / (flo - fhi));
            if (!(mi > lo && mi < hi)) {
                mi = (lo + hi) / 2;
            }
            const double fm = f(pieceJ, mi);
            if (fm > 0) {
                hi = mi;
                fhi = fm;
                flo = cote > 0 ? flo / 2 : flo;
                cote = 1;
            } else {
                lo = mi;
                flo = fm;
                fhi = cote < 0 ? fhi / 2 : fhi;
                cote = -1;
            }
        }
        tJ = (lo + hi) / 2;
        avant = k1 - 1;
        apres = k1;
    } else {
        pieceJ = ech[k1].piece;
        tJ = ech[k1].t;
        avant = k1 - 1;
        apres = k1;
    }
    Paire pj;
    pj.piece = pieceJ;
    pj.t = tJ;
    pj.C = point(pieces_[pieceJ].sgCoefSW, tJ);
    pj.m2 = normeSeconde(pieces_[pieceJ].sgCoefSW, tJ);
    pj.d = norme(sub(pj.C, J));
    Paire pj0 = pj;
    pj0.pos = els[0].e.elmType == 1 ? els[0].finPseudo : els[0].e.elmLongueur;
    pj0.ex = els[0].finX;
    pj0.ey = els[0].finY;
    Paire pj1 = pj;
    pj1.pos = 0.0;
    if (premierVide) {
        intervalle(apparier(ech[0].piece, ech[0].t, els[0]), pj0, els[0], 0, pire, budget);
    } else {
        suite(0, avant, els[0], nullptr, &pj0);
    }
    if (pire < 0) {
        return pire;
    }
    if (secondVide) {
        intervalle(pj1, apparier(ech.back().piece, ech.back().t, els[1]), els[1], 0, pire, budget);
    } else {
        suite(apres, ech.size() - 1, els[1], &pj1, nullptr);
    }
    return pire;
}

Ajusteur::Arete Ajusteur::evaluer(const Noeud& a, const Noeud& b) const {
    Arete ar;
    Elements els;
    auto essayer = [&](double rho) {
        if (!biArc(els, a.P, a.T, b.P, b.T, rho)) {
            return;
        }
        for (const Element& el : els) {
            // A junction that doubles back on the start or the end would
            // leave an element of no length, which no CAD system keeps.
            // (The length is at least the chord.)
            if (el.corde <= longueurNulle_ && longueur(el) <= longueurNulle_) {
                return;
            }
        }
        // One probe first, halfway: the true distance from that curve point
        // to the bi-arc above the tolerance rules the bi-arc out at once.
        // (More probes cost more than the certifications they spare.)
        {
            const Part q = partA(a, b, 0.5);
            double d = std::numeric_limits<double>::infinity();
            for (const Element& el : els) {
                d = std::min(d, apparier(q.piece, q.ta, el).d);
            }
            if (d > tau_) {
                return;
            }
        }
        const double e = certifier(a, b, els);
        if (e < 0 || (ar.valide && e >= ar.ecart)) {
            return;
        }
        ar.valide = true;
        ar.ecart = e;
        ar.rho = rho;
        ar.nbElem = int(els.size());
        ar.nbCourts = 0;
        for (const Element& el : els) {
            ar.nbCourts += el.corde < lmin_ && longueur(el) < lmin_ ? 1 : 0;
        }
    };
    essayer(1.0);
    if (!ar.valide) {
        for (double rho : kRapports) {
            essayer(rho);
        }
    }
    return ar;
}

const Ajusteur::Arete& Ajusteur::arete(std::size_t i, std::size_t j) {
    if (j - i > largeur_) {
        auto& l = lointaines_[i];
        for (const auto& [k, ar] : l) {
            if (k == j) {
                return ar;
            }
        }
        Arete ar = evaluer(noeuds_[i], noeuds_[j]);
        ar.connue = true;
        l.emplace_back(j, ar);
        return l.back().second;
    }
    Arete& ar = aretes_[i * largeur_ + (j - i - 1)];
    if (!ar.connue) {
        const std::size_t pi = indicePrec_[i], pj = indicePrec_[j];
        if (pi != npos && pj != npos && pj > pi && pj - pi <= largeurPrec_ &&
            aretesPrec_[pi * largeurPrec_ + (pj - pi - 1)].connue) {
            ar = aretesPrec_[pi * largeurPrec_ + (pj - pi - 1)];
        } else {
            ar = evaluer(noeuds_[i], noeuds_[j]);
            ar.connue = true;
        }
    }
    return ar;
}

void Ajusteur::ajusterTroncon(const Troncon& tr, int candidats, tChaineArcs& chaine) {
    tr_ = tr;
    std::vector<int> densite(std::size_t(tr.derniere - tr.premiere + 1), candidats);
    noeudsPrec_.clear();
    placerNoeuds(densite);
    std::vector<std::size_t> chemin = cheminMinimal();
    // The candidates must be dense next to the length of the bi-arcs: every
    // piece is offered again with about kParBiArc candidates per bi-arc of
    // the first chain that crosses it (a multiple of the first count, so that
    // the first candidates stay among them and their bi-arcs are reused).
    // A chain of two bi-arcs whose stretch no single bi-arc follows cannot
    // get shorter: such stretches, and those that need no more candidates,
    // are not fitted again.
    bool plusDense = false;
    if (chemin.size() > 3) {
        for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
            const Noeud& a = noeuds_[chemin[k]];
            const Noeud& b = noeuds_[chemin[k + 1]];
            const double portee = (b.piece + b.t) - (a.piece + a.t); // in pieces
            const double voulu = std::ceil(kParBiArc / (portee * candidats));
            const int c = int(std::min(double(kCandidatsMax / candidats), voulu)) * candidats;
            const int fin = b.t > 0.0 ? b.piece : b.piece - 1;
            for (int q = a.piece; q <= fin; ++q) {
                int& d = densite[std::size_t(q - tr.premiere)];
                if (c > d) {
                    d = c;
                    plusDense = true;
                }
            }
        }
    }
    if (plusDense) {
        std::swap(noeudsPrec_, noeuds_);
        std::swap(aretesPrec_, aretes_);
        std::swap(lointainesPrec_, lointaines_);
        largeurPrec_ = largeur_;
        placerNoeuds(densite);
        if (chemin.size() == 4) {
            // Three bi-arcs: more candidates can only matter through a chain
            // of two, which needs only the bi-arcs leaving the start and those
            // reaching the end. Without a better one, the first chain stays.
            const auto premier = [&] {
                std::swap(noeudsPrec_, noeuds_);
                std::swap(aretesPrec_, aretes_);
                std::swap(lointainesPrec_, lointaines_);
                std::swap(largeurPrec_, largeur_);
                const auto b = bilan(chemin);
                std::swap(noeudsPrec_, noeuds_);
                std::swap(aretesPrec_, aretes_);
                std::swap(lointainesPrec_, lointaines_);
                std::swap(largeurPrec_, largeur_);
                return b;
            }();
            const std::vector<std::size_t> deux = cheminMinimal(true);
            if (!deux.empty() && bilan(deux) < premier) {
                chemin = deux;
            } else {
                std::swap(noeudsPrec_, noeuds_);
                std::swap(aretesPrec_, aretes_);
                std::swap(lointainesPrec_, lointaines_);
                std::swap(largeurPrec_, largeur_);
            }
        } else {
            chemin = cheminMinimal();
        }
    }
    if (chemin.empty()) {
        return; // a stretch of no length
    }

    chaine.debutsTroncons.push_back(chaine.elements.size());
    Elements els;
    for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
        const Noeud& a = noeuds_[chemin[k]];
        const Noeud& b = noeuds_[chemin[k + 1]];
        const Arete& ar = arete(chemin[k], chemin[k + 1]);
        if (!biArc(els, a.P, a.T, b.P, b.T, ar.rho)) {
            echecCalcul("AjusterSpline (bi-arc retenu)");
        }
        for (Element el : els) {
            completer(el);
            chaine.elements.push_back(el.e);
        }
        chaine.ecartMax = std::max(chaine.ecartMax, ar.ecart);
    }
}

void Ajusteur::placerNoeuds(const std::vector<int>& candidats) {
    const Troncon& tr = tr_;
    // Candidate breakpoints: a grid on every piece, then halved where even
    // two neighbours cannot be joined within the tolerance.
    std::vector<Noeud>& grille = grille_;
    grille.clear();
    for (int p = tr.premiere; p <= tr.derniere; ++p) {
        const int c = candidats[std::size_t(p - tr.premiere)];
        for (int k = 0; k < c; ++k) {
            grille.push_back(noeud(p, double(k) / c));
        }
    }
    grille.push_back(noeud(tr.derniere, 1.0));
    noeuds_.clear();
    noeuds_.push_back(grille[0]);
    voisins_.assign(1, Arete{});
    for (std::size_t k = 1; k < grille.size(); ++k) {
        std::vector<Noeud>& pile = pile_;
        pile.assign(1, grille[k]);
        const bool derniere = k + 1 == grille.size();
        while (!pile.empty()) {
            const Noeud& a = noeuds_.back();
            const Noeud b = pile.back();
            if (norme(sub(b.P, a.P)) <= 4 * longueurNulle_) {
                // Two candidates at the same point (the curve barely moves
                // near a vanishing speed): one of them is enough. The end of
                // the stretch is kept rather than the candidate before it.
                if (pile.size() > 1) {
                    // Halving came down to the previous candidate without a
                    // bi-arc that fits: give up this candidate, aim further.
                    if (derniere) {
                        throw ErreurCalcul("Erreur de calcul : tolérance trop fine pour être "
                                           "garantie en double précision sur cette spline");
                    }
                    pile.clear();
                } else if (derniere && noeuds_.size() > 1) {
                    noeuds_.pop_back();
                    voisins_.pop_back();
                } else {
                    pile.pop_back();
                }
                continue;
            }
            Arete ar = evaluer(a, b);
            if (ar.valide) {
                ar.connue = true;
                voisins_.push_back(ar);
                noeuds_.push_back(b);
                pile.pop_back();
                continue;
            }
            const double ta = a.t;
            const double tb = a.piece == b.piece ? b.t : 1.0;
            if (tb - ta < kEcartCandidatsMin) {
                throw ErreurCalcul("Erreur de calcul : tolérance trop fine pour être garantie "
                                   "en double précision sur cette spline");
            }
            pile.push_back(noeud(a.piece, (ta + tb) / 2));
        }
    }
    // The edges, none evaluated yet, and where each candidate stood in the
    // first pass.
    const std::size_t n = noeuds_.size();
    largeur_ = std::min(kPorteeMax, n - 1);
    aretes_.assign(n * largeur_, Arete{});
    for (std::size_t k = 1; k < n; ++k) {
        aretes_[(k - 1) * largeur_] = voisins_[k]; // already evaluated
    }
    lointaines_.assign(n, {});
    indicePrec_.assign(n, npos);
    for (std::size_t i = 0, k = 0; i < n && k < noeudsPrec_.size(); ++i) {
        const Noeud& x = noeuds_[i];
        while (k < noeudsPrec_.size() &&
               (noeudsPrec_[k].piece < x.piece ||
                (noeudsPrec_[k].piece == x.piece && noeudsPrec_[k].t < x.t))) {
            ++k;
        }
        if (k < noeudsPrec_.size() && noeudsPrec_[k].piece == x.piece && noeudsPrec_[k].t == x.t) {
            indicePrec_[i] = k;
        }
    }
}

bool Ajusteur::deuxLignes() const {
    auto ligne = [](const Noeud& a, const Noeud& b) {
        Elements els;
        for (double rho : {1.0, kRapports[0], kRapports[1]}) {
            if (biArc(els, a.P, a.T, b.P, b.T, rho) && els.size() == 1) {
                return true;
            }
        }
        return false;
    };
    const std::size_t n = noeuds_.size();
    for (std::size_t j = 1; j + 1 < n; ++j) {
        if (ligne(noeuds_[0], noeuds_[j]) && ligne(noeuds_[j], noeuds_[n - 1])) {
            return true;
        }
    }
    return false;
}

std::tuple<int, int, double> Ajusteur::bilan(const std::vector<std::size_t>& chemin) {
    int courts = 0, elems = 0;
    double ecart = 0.0;
    for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
        const Arete& ar = arete(chemin[k], chemin[k + 1]);
        courts += ar.nbCourts;
        elems += ar.nbElem;
        ecart = std::max(ecart, ar.ecart);
    }
    return {courts, elems, ecart};
}

std::vector<std::size_t> Ajusteur::cheminMinimal(bool deuxSeulement) {
    const std::size_t n = noeuds_.size();
    if (n < 2) {
        return {};
    }
    // A stretch that one bi-arc follows within the tolerance, with no element
    // too short, needs no search: no other chain has fewer elements, and one
    // with as many would be two lines, which only a straight stretch allows.
    {
        const Arete& direct = arete(0, n - 1);
        if (direct.valide && direct.nbCourts == 0 && (direct.nbElem == 1 || !deuxLignes())) {
            return {0, n - 1};
        }
    }

    // Edges: each candidate's bi-arcs toward the candidates after it, and
    // toward those before it, until a few in a row fail. Scanning both ways
    // makes the edge set the same for the spline and for its reverse.
    // Kept from one stretch to the next with their capacity: a drawing has
    // thousands of stretches.
    std::vector<std::vector<std::size_t>>& successeurs = successeurs_;
    if (successeurs.size() < n) {
        successeurs.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        successeurs[i].clear();
    }
    auto ajouter = [&](std::size_t i, std::size_t j) {
        auto& s = successeurs[i];
        if (std::find(s.begin(), s.end(), j) == s.end()) {
            s.push_back(j);
        }
    };
    // When the bi-arc spanning kPorteeMax candidates still fits: longer
    // ones, by doubling steps up to `reste` candidates, then halving the gap
    // between the longest that fits and the shortest that does not.
    // `tenter(k)` tries the bi-arc spanning k candidates.
    auto auLoin = [&](std::size_t reste, const auto& tenter) {
        std::size_t bon = kPorteeMax, pas = kPorteeMax, mauvais = 0;
        while (bon < reste) {
            const std::size_t k = std::min(reste, bon + pas);
            if (!tenter(k)) {
                mauvais = k;
                break;
            }
            bon = k;
            pas *= 2;
        }
        while (mauvais > bon + 1) {
            const std::size_t k = bon + (mauvais - bon) / 2;
            (tenter(k) ? bon : mauvais) = k;
        }
    };
    // Looking only for a chain of two, the few bi-arcs from the start and to
    // the end are all tried: a run of failures may hide one that fits.
    const int echecsMax = deuxSeulement ? std::numeric_limits<int>::max() : kEchecsConsecutifs;
    auto u = [&](std::size_t k) { return noeuds_[k].piece + noeuds_[k].t; };
    for (std::size_t i = 0; i + 1 < (deuxSeulement ? 2 : n); ++i) {
        int echecs = 0;
        double premierEchec = 0.0;
        std::size_t j = i + 1;
        for (; j < n && j <= i + kPorteeMax &&
               !(echecs >= echecsMax && u(j - 1) - premierEchec >= kEcartEchecs);
             ++j) {
            if (arete(i, j).valide) {
                successeurs[i].push_back(j);
                echecs = 0;
            } else {
                premierEchec = echecs == 0 ? u(j) : premierEchec;
                ++echecs;
            }
        }
        if (j == i + kPorteeMax + 1 && j < n && echecs == 0) {
            auLoin(n - 1 - i, [&](std::size_t k) {
                const bool ok = arete(i, i + k).valide;
                if (ok) {
                    ajouter(i, i + k);
                }
                return ok;
            });
        }
    }
    for (std::size_t j = n - 1; j > (deuxSeulement ? n - 2 : 0); --j) {
        int echecs = 0;
        double premierEchec = 0.0;
        std::size_t i = j;
        while (!(echecs >= echecsMax && premierEchec - u(i) >= kEcartEchecs) && i-- > 0 &&
               i + kPorteeMax >= j) {
            if (arete(i, j).valide) {
                ajouter(i, j);
                echecs = 0;
            } else {
                premierEchec = echecs == 0 ? u(i) : premierEchec;
                ++echecs;
            }
        }
        if (i + kPorteeMax + 1 == j && i + 1 > 0 && echecs == 0) {
            auLoin(j, [&](std::size_t k) {
                const bool ok = arete(j - k, j).valide;
                if (ok) {
                    ajouter(j - k, j);
                }
                return ok;
            });
        }
    }

    // Shortest path over the candidates (they are ordered, so one pass per
    // criterion). First pass: fewest elements shorter than the minimum, then
    // fewest elements, then the smaller largest deviation. Second pass, over
    // the bi-arcs no worse than that largest deviation: the same counts, and
    // among the chains that remain the breakpoints with the smaller weighted
    // coordinate sum, a choice that does not depend on the direction of travel.
    struct Etat {
        bool atteint = false;
        int courts = 0, elems = 0;
        double valeur = 0.0;
        std::size_t prec = 0;
    };
    auto poids = [](tVct p) {
        return p[0] + std::numbers::sqrt2 * p[1] + std::numbers::sqrt3 * p[2];
    };
    std::vector<Etat> etats(n);
    auto passe = [&](bool goulot, double plafond) {
        etats.assign(n, Etat{});
        etats[0].atteint = true;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (!etats[i].atteint) {
                continue;
            }
            for (std::size_t j : successeurs[i]) {
                const Arete& ar = arete(i, j);
                if (ar.ecart > plafond) {
                    continue;
                }
                Etat e;
                e.atteint = true;
                e.courts = etats[i].courts + ar.nbCourts;
                e.elems = etats[i].elems + ar.nbElem;
                e.valeur = goulot ? std::max(etats[i].valeur, ar.ecart)
                                  : etats[i].valeur + (j + 1 < n ? poids(noeuds_[j].P) : 0.0);
                e.prec = i;
                const Etat& x = etats[j];
                const bool mieux =
                    !x.atteint || e.courts < x.courts ||
                    (e.courts == x.courts &&
                     (e.elems < x.elems || (e.elems == x.elems && e.valeur < x.valeur)));
                if (mieux) {
                    etats[j] = e;
                }
            }
        }
    };
    passe(true, std::numeric_limits<double>::infinity());
    if (!etats[n - 1].atteint) {
        return {}; // (only when limited to two bi-arcs)
    }
    passe(false, etats[n - 1].valeur * (1 + kEgaliteEcart));
    std::vector<std::size_t> chemin{n - 1};
    while (chemin.back() != 0) {
        chemin.push_back(etats[chemin.back()].prec);
    }
    std::reverse(chemin.begin(), chemin.end());
    return chemin;
}

// The piece C(a + b s), s in [0, 1], in the same power basis.
Coefs sousPiece(const Coefs& c, double a, double b) {
    Coefs r;
    for (int k = 0; k < 3; ++k) {
        const double a1 = c[3 + k], a2 = c[6 + k], a3 = c[9 + k];
        r[k] = c[k] + a * (a1 + a * (a2 + a * a3));
        r[3 + k] = b * (a1 + a * (2 * a2 + a * 3 * a3));
        r[6 + k] = b * b * (a2 + a * 3 * a3);
        r[9 + k] = b * b * b * a3;
    }
    return r;
}

// Parameters inside the piece where its derivative vanishes (a cusp): the
// minima of |C'|^2, found where C'.C'' changes sign, kept when |C'| is
// rounding noise next to the terms it is made of.
std::vector<double> rebroussements(const Coefs& c) {
    auto d1 = [&](double t) {
        tVct d;
        for (int k = 0; k < 3; ++k) {
            d[k] = c[3 + k] + t * ((c[6 + k] * 2) + (t * 3) * c[9 + k]);
        }
        return d;
    };
    auto g = [&](double t) {
        tVct e;
        for (int k = 0; k < 3; ++k) {
            e[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
        }
        return dot(d1(t), e);
    };
    const double echelle =
        Norme({c[3], c[4], c[5]}) + 2 * Norme({c[6], c[7], c[8]}) + 3 * Norme({c[9], c[10], c[11]});
    std::vector<double> ts;
    // C' is a quadratic whose Bernstein coefficients are h0, h1, h2: when all
    // three lie well on one side of a direction, |C'| stays above the
    // threshold below everywhere and there is nothing to search.
    tVct h[3];
    for (int k = 0; k < 3; ++k) {
        h[0][k] = c[3 + k];
        h[1][k] = c[3 + k] + c[6 + k];
        h[2][k] = c[3 + k] + 2 * c[6 + k] + 3 * c[9 + k];
    }
    const tVct dir = vctAdd(h[0], h[2]);
    const double seuil = 2e-9 * echelle * norme(dir);
    if (dot(h[0], dir) > seuil && dot(h[1], dir) > seuil && dot(h[2], dir) > seuil) {
        return ts;
    }
    constexpr int n = 64;
    for (int k = 0; k < n; ++k) {
        double lo = double(k) / n, hi = double(k + 1) / n;
        if (!(g(lo) < 0 && g(hi) >= 0)) {
            continue;
        }
        for (int it = 0; it < 60; ++it) {
            const double mi = (lo + hi) / 2;
            (g(mi) < 0 ? lo : hi) = mi;
        }
        const double t = (lo + hi) / 2;
        if (t > 1e-9 && t < 1 - 1e-9 && Norme(d1(t)) <= 1e-9 * echelle) {
            ts.push_back(t);
        }
    }
    return ts;
}

} // namespace

double Ajusteur::ecartBiArc(int piece, double ta, double tb) {
    tr_ = {piece, piece};
    Noeud a = noeud(piece, ta);
    a.T = ptTangteBalise(pieces_[piece], ta);
    Noeud b = noeud(piece, tb);
    b.T = ptTangteBalise(pieces_[piece], tb);
    Elements els;
    if (!biArc(els, a.P, a.T, b.P, b.T, 1.0)) {
        return 0.0; // marks that coincide: nothing to deviate
    }
    const double tau = tau_;
    tau_ = std::numeric_limits<double>::max();
    // The first bound can be far above the deviation (a tiny piece beside a
    // large one): narrow it down to a thousandth of itself, not a fixed
    // number of halvings of the first bound.
    double haut = certifier(a, b, els), bas = 0.0;
    for (int it = 0; it < 200 && haut - bas > 1e-3 * haut; ++it) {
        tau_ = (bas + haut) / 2;
        const double e = certifier(a, b, els);
        (e < 0 ? bas : haut) = e < 0 ? tau_ : e;
    }
    tau_ = tau;
    return haut;
}

tChaineArcs AjusterSpline(const std::vector<std::array<double, 12>>& coefs, double tolerance,
                          double longueurMin, int candidatsParPiece) {
    if (candidatsParPiece < 1) {
        throw ErreurCalcul("Erreur de calcul : au moins un candidat par pièce");
    }
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
        throw ErreurCalcul("Erreur de calcul : la tolérance doit être un nombre positif");
    }
    if (!(longueurMin >= 0.0) || !std::isfinite(longueurMin)) {
        throw ErreurCalcul("Erreur de calcul : la longueur minimale doit être positive ou nulle");
    }
    std::vector<tSegment> pieces;
    double echelle = 0.0;
    std::vector<Coefs> decoupees;
    for (const auto& c : coefs) {
        for (double x : c) {
            verifierFini(x, "AjusterSpline (coefficient de la spline)");
        }
        // A cusp inside a piece is a corner: the piece is cut there.
        double debut = 0.0;
        for (double t : rebroussements(c)) {
            decoupees.push_back(sousPiece(c, debut, t - debut));
            debut = t;
        }
        decoupees.push_back(debut == 0.0 ? c : sousPiece(c, debut, 1.0 - debut));
    }
    // Pieces whose extent is rounding noise next to the size of the spline
    // (a point written with a stray last digit) are skipped like points: no
    // tangent of theirs means anything.
    auto etendue = [](const Coefs& c) {
        double e = 0.0;
        for (int k = 1; k < 4; ++k) {
            e += Norme({c[3 * k], c[3 * k + 1], c[3 * k + 2]});
        }
        return e;
    };
    for (const auto& c : decoupees) {
        echelle = std::max(echelle, Norme({c[0], c[1], c[2]}) + etendue(c));
    }
    for (const auto& c : decoupees) {
        tSegment sg;
        sg.sgCoefSW = c;
        if (pieceDegeneree(sg) || etendue(c) <= kEcartJointRelatif * echelle) {
            continue;
        }
        pieces.push_back(sg);
    }
    tChaineArcs chaine;
    if (pieces.empty()) {
        return chaine;
    }
    // Corners split the spline into stretches fitted on their own.
    std::vector<Troncon> troncons{{0, 0}};
    for (int p = 1; p < int(pieces.size()); ++p) {
        const tVct fin = point(pieces[p - 1].sgCoefSW, 1.0);
        const tVct debut = point(pieces[p].sgCoefSW, 0.0);
        const bool coin = angleEntre(ptTangteBalise(pieces[p - 1], 1.0),
                                     ptTangteBalise(pieces[p], 0.0)) > kAngleCoin ||
                          Norme(sub(fin, debut)) > kEcartJointRelatif * echelle;
        if (coin) {
            troncons.push_back({p, p});
        } else {
            troncons.back().derniere = p;
        }
    }
    Ajusteur ajusteur(pieces, tolerance, longueurMin, echelle);
    for (const Troncon& tr : troncons) {
        ajusteur.ajusterTroncon(tr, candidatsParPiece, chaine);
    }
    chaine.plusCourt = std::numeric_limits<double>::infinity();
    for (const auto& e : chaine.elements) {
        chaine.plusCourt = std::min(chaine.plusCourt, e.elmLongueur);
        chaine.nbCourts += e.elmLongueur < longueurMin ? 1 : 0;
    }
    return chaine;
}

} // namespace kestrel

namespace kestrel {

double EcartNombreFixe(const std::vector<std::array<double, 12>>& coefs, int nb) {
    std::vector<tSegment> pieces;
    double echelle = 0.0;
    for (const auto& c : coefs) {
        tSegment sg;
        sg.sgCoefSW = c;
        if (pieceDegeneree(sg)) {
            continue;
        }
        double e = 0.0;
        for (int k = 0; k < 4; ++k) {
            e += Norme({c[3 * k], c[3 * k + 1], c[3 * k + 2]});
        }
        echelle = std::max(echelle, e);
        pieces.push_back(sg);
    }
    Ajusteur ajusteur(pieces, 1.0, 0.0, echelle);
    double pire = 0.0;
    for (int p = 0; p < int(pieces.size()); ++p) {
        for (int j = 1; j <= nb; ++j) {
            pire = std::max(pire, ajusteur.ecartBiArc(p, double(j - 1) / nb, double(j) / nb));
        }
    }
    return pire;
}

} // namespace kestrel
