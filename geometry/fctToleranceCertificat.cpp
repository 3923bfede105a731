#include "geometry/fctToleranceCertificat.h"

#include "geometry/ErreurCalcul.h"

#include <algorithm>

namespace kestrel::ajustement {

namespace {

// Sampling intervals per piece when a bi-arc is certified, before the
// intervals whose bound is above the tolerance are halved.
constexpr int kIntervallesParPiece = 8;
// Halvings of one sampling interval, and samples per bi-arc, before the
// bi-arc is given up as not certifiable (it is then simply not used).
constexpr int kProfondeurMax = 24;
constexpr int kEchantillonsMax = 4096;

double normeSeconde(const Coefs& c, double t) {
    tVct e;
    for (int k = 0; k < 3; ++k) {
        e[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
    }
    return norme(e);
}

} // namespace

// One pairing of a curve sample with a point of an element.
struct Certificateur::Paire {
    int piece = 0;
    double t = 0.0;
    tVct C{};
    double m2 = 0.0;           // |C''(t)|
    double pos = 0.0;          // pseudo-angle (arc) or distance (line) of the paired point
    double ex = 1.0, ey = 0.0; // arcs: unit direction of the paired point from the centre
    double d = 0.0;            // |C - paired point|
};

Certificateur::Paire Certificateur::apparier(int piece, double t, const Element& el) const {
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

double Certificateur::distanceAppariee(const Lieu& q, const Element& el) const {
    return apparier(q.piece, q.t, el).d;
}

void Certificateur::intervalle(const Paire& a, const Paire& b, const Element& el, double tau,
                               int prof, double& pire, int& budget) const {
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
    if (!aCouper && borne <= tau) {
        pire = std::max(pire, borne);
        return;
    }
    if (dmax > tau || !memePiece || prof >= kProfondeurMax || --budget < 0) {
        pire = -1;
        return;
    }
    const Paire m = apparier(a.piece, (a.t + b.t) / 2, el);
    intervalle(a, m, el, tau, prof + 1, pire, budget);
    intervalle(m, b, el, tau, prof + 1, pire, budget);
}

double Certificateur::certifier(const Lieu& a, const Lieu& b, const Elements& els,
                                double tau) const {
    std::vector<Lieu>& ech = echantillons_;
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
                intervalle(prec, cour, el, tau, 0, pire, budget);
            }
            prec = cour;
            aPrec = true;
        }
        if (derniere && aPrec && pire >= 0) {
            intervalle(prec, *derniere, el, tau, 0, pire, budget);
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
        intervalle(apparier(ech[0].piece, ech[0].t, els[0]), pj0, els[0], tau, 0, pire, budget);
    } else {
        suite(0, avant, els[0], nullptr, &pj0);
    }
    if (pire < 0) {
        return pire;
    }
    if (secondVide) {
        intervalle(pj1, apparier(ech.back().piece, ech.back().t, els[1]), els[1], tau, 0, pire,
                   budget);
    } else {
        suite(apres, ech.size() - 1, els[1], &pj1, nullptr);
    }
    return pire;
}

} // namespace kestrel::ajustement
