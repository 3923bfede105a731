#include "geometry/fctToleranceCertificat.h"

#include "geometry/ErreurCalcul.h"

#include <algorithm>
#include <limits>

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

// The distance from q to the segment [a, b].
double distanceSegment(const tVct& q, const tVct& a, const tVct& b) {
    const tVct d = sub(b, a);
    const double l2 = dot(d, d);
    const double s = l2 > 0 ? std::clamp(dot(sub(q, a), d) / l2, 0.0, 1.0) : 0.0;
    return norme(sub(q, addMul(a, d, s)));
}

} // namespace

Certificateur::Certificateur(const std::vector<tSegment>& pieces, double echelle)
    : pieces_(pieces), marge_(kMargeArrondi * echelle) {
    if (!pieces.empty()) {
        plages_.reserve(2 * pieces.size());
        racine_ = construire(0, int(pieces.size()) - 1);
    }
}

// The bound of a range is the Hausdorff distance between its curve and its
// chord, built from its children's: the curve of each child lies within its
// own bound of its chord, the children's chords end within the joints' gaps
// of a polyline A M.. B, and that polyline lies within the largest distance
// from an inner vertex M to [A, B] of the chord (both ways: the distance to a
// segment is largest at a vertex, and every point of [A, B] is the
// projection of a point of the polyline no farther from the line than a
// vertex). A single piece lies within max |C''| / 8 of its chord, point for
// point (C'' is affine, so its largest length is at an end).
int Certificateur::construire(int premiere, int derniere) {
    Plage pl;
    pl.premiere = premiere;
    pl.derniere = derniere;
    const int n = derniere - premiere + 1;
    if (n == 1) {
        const Coefs& c = pieces_[std::size_t(premiere)].sgCoefSW;
        pl.fleche = std::max(normeSeconde(c, 0.0), normeSeconde(c, 1.0)) / 8;
    } else {
        const int moitie = n / 2;
        if (n % 2 == 0) {
            pl.enfants = {construire(premiere, premiere + moitie - 1),
                          construire(premiere + moitie, derniere), 0};
            pl.nbEnfants = 2;
        } else {
            const int m = premiere + moitie;
            pl.enfants = {construire(premiere, m - 1), construire(m, m),
                          construire(m + 1, derniere)};
            pl.nbEnfants = 3;
        }
        const tVct A = point(pieces_[std::size_t(premiere)].sgCoefSW, 0.0);
        const tVct B = point(pieces_[std::size_t(derniere)].sgCoefSW, 1.0);
        double enfants = 0.0, joint = 0.0, sommet = 0.0;
        for (int k = 0; k < pl.nbEnfants; ++k) {
            const Plage& e = plages_[std::size_t(pl.enfants[std::size_t(k)])];
            enfants = std::max(enfants, e.fleche);
            if (k + 1 < pl.nbEnfants) {
                const tVct M1 = point(pieces_[std::size_t(e.derniere)].sgCoefSW, 1.0);
                const tVct M2 = point(pieces_[std::size_t(e.derniere + 1)].sgCoefSW, 0.0);
                joint = std::max(joint, norme(sub(M1, M2)));
                sommet = std::max(sommet, distanceSegment(M1, A, B));
            }
        }
        pl.fleche = enfants + joint + sommet;
    }
    plages_.push_back(pl);
    return int(plages_.size()) - 1;
}

void Certificateur::couvrir(int i, int de, int a, std::vector<Pas>& pas) const {
    const Plage& pl = plages_[std::size_t(i)];
    if (a < pl.premiere || pl.derniere < de) {
        return;
    }
    if (de <= pl.premiere && pl.derniere <= a) {
        pas.push_back({{pl.premiere, 0.0}, -1});
        pas.push_back({{pl.derniere, 1.0}, i});
        return;
    }
    for (int k = 0; k < pl.nbEnfants; ++k) {
        couvrir(pl.enfants[std::size_t(k)], de, a, pas);
    }
}

void Certificateur::echantillonner(std::vector<Pas>& pas, int piece, double ta, double tb) const {
    const int n = std::max(2, int(std::ceil(kIntervallesParPiece * (tb - ta))));
    for (int k = 0; k <= n; ++k) {
        const double t = k == n ? tb : ta + (tb - ta) * (double(k) / n);
        pas.push_back({{piece, t}, -1});
    }
}

void Certificateur::deplier(std::vector<Pas>& pas, std::size_t k) const {
    const int i = pas[k].noeud;
    const Plage& pl = plages_[std::size_t(i)];
    pas[k].noeud = -1;
    if (pl.premiere == pl.derniere) {
        std::vector<Pas> milieu;
        for (int j = 1; j < kIntervallesParPiece; ++j) {
            milieu.push_back({{pl.premiere, double(j) / kIntervallesParPiece}, -1});
        }
        pas.insert(pas.begin() + std::ptrdiff_t(k), milieu.begin(), milieu.end());
        return;
    }
    // Each child but the last ends at a step of its own, followed by the
    // next one's start; the last child ends at the range's own end.
    std::vector<Pas> milieu;
    for (int c = 0; c + 1 < pl.nbEnfants; ++c) {
        const int e = pl.enfants[std::size_t(c)];
        const int fin = plages_[std::size_t(e)].derniere;
        milieu.push_back({{fin, 1.0}, e});
        milieu.push_back({{fin + 1, 0.0}, -1});
    }
    pas[k].noeud = pl.enfants[std::size_t(pl.nbEnfants - 1)];
    pas.insert(pas.begin() + std::ptrdiff_t(k), milieu.begin(), milieu.end());
}

Certificateur::Paire Certificateur::apparier(int piece, double t, const Element& el) const {
    Paire p;
    p.piece = piece;
    p.t = t;
    const Coefs& c = pieces_[piece].sgCoefSW;
    p.C = point(c, t);
    p.m2 = normeSeconde(c, t);
    apparierPoint(p, el);
    return p;
}

// The point of `el` that p.C pairs with: its position along the element,
// its direction from an arc's centre and its distance.
void Certificateur::apparierPoint(Paire& p, const Element& el) {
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
}

double Certificateur::distanceAppariee(const Lieu& q, const Element& el) const {
    return apparier(q.piece, q.t, el).d;
}

double Certificateur::distanceAppariee(const Lieu& q, const Elements& els) const {
    return distanceAuxElements(q, els, false);
}

double Certificateur::distanceAuPlusPres(const Lieu& q, const Elements& els) const {
    return distanceAuxElements(q, els, true);
}

double Certificateur::distanceAuxElements(const Lieu& q, const Elements& els,
                                          bool deuxBouts) const {
    Paire p;
    p.C = point(pieces_[std::size_t(q.piece)].sgCoefSW, q.t);
    double d = std::numeric_limits<double>::infinity();
    for (const Element& el : els) {
        apparierPoint(p, el);
        d = std::min(d, p.d);
        // Outside an arc's angle, the pairing takes the end nearer in
        // pseudo-angle: the other end may be nearer in distance.
        if (deuxBouts && el.e.elmType == 1) {
            d = std::min({d, norme(sub(p.C, el.e.elmDebut)), norme(sub(p.C, el.e.elmFin))});
        }
    }
    return d;
}

void Certificateur::intervalle(const Paire& a, const Paire& b, int noeud, const Element& el,
                               double tau, int prof, double& pire, int& budget) const {
    if (pire < 0) {
        return;
    }
    const bool memePiece = noeud < 0 && a.piece == b.piece;
    double borne = std::max(a.d, b.d) + marge_;
    const double dmax = borne;
    if (noeud >= 0) {
        borne += plages_[std::size_t(noeud)].fleche;
    } else if (memePiece) {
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
    // A range of pieces is taken whole only when its bound is within the
    // tolerance and within twice the largest paired distance (or what is
    // certified already): a coarse range would otherwise inflate the
    // deviation the fit reports and weighs its chains by.
    if (!aCouper && borne <= tau && (noeud < 0 || borne <= 2 * std::max(pire, cible_) + marge_)) {
        pire = std::max(pire, borne);
        return;
    }
    if (dmax > tau) {
        pire = -1;
        return;
    }
    if (noeud >= 0) {
        // A range of whole pieces too coarse for the bound: its children, or
        // the samples of its single piece.
        const Plage& pl = plages_[std::size_t(noeud)];
        if (pl.premiere == pl.derniere) {
            Paire prec = a;
            for (int j = 1; j <= kIntervallesParPiece && pire >= 0; ++j) {
                const Paire cour =
                    j == kIntervallesParPiece
                        ? b
                        : apparier(pl.premiere, double(j) / kIntervallesParPiece, el);
                intervalle(prec, cour, -1, el, tau, 0, pire, budget);
                prec = cour;
            }
            return;
        }
        Paire debut = a;
        for (int c = 0; c < pl.nbEnfants && pire >= 0; ++c) {
            const int e = pl.enfants[std::size_t(c)];
            if (c + 1 == pl.nbEnfants) {
                intervalle(debut, b, e, el, tau, prof, pire, budget);
                break;
            }
            const int fin = plages_[std::size_t(e)].derniere;
            const Paire f = apparier(fin, 1.0, el);
            intervalle(debut, f, e, el, tau, prof, pire, budget);
            debut = apparier(fin + 1, 0.0, el);
            intervalle(f, debut, -1, el, tau, prof, pire, budget);
        }
        return;
    }
    if (!memePiece || prof >= kProfondeurMax || --budget < 0) {
        pire = -1;
        return;
    }
    const Paire m = apparier(a.piece, (a.t + b.t) / 2, el);
    intervalle(a, m, -1, el, tau, prof + 1, pire, budget);
    intervalle(m, b, -1, el, tau, prof + 1, pire, budget);
}

double Certificateur::certifier(const Lieu& a, const Lieu& b, const Elements& els,
                                double tau) const {
    // The curve from a to b as steps: the samples of the pieces a and b
    // begin or end inside, and the ranges of the tree over the whole pieces
    // between them.
    std::vector<Pas>& pas = pas_;
    pas.clear();
    if (a.piece == b.piece) {
        echantillonner(pas, a.piece, a.t, b.t);
    } else {
        if (a.t > 0.0) {
            echantillonner(pas, a.piece, a.t, 1.0);
        }
        const int premiere = a.t > 0.0 ? a.piece + 1 : a.piece;
        const int derniere = b.t < 1.0 ? b.piece - 1 : b.piece;
        if (premiere <= derniere) {
            couvrir(racine_, premiere, derniere, pas);
        }
        if (b.t > 0.0 && b.t < 1.0) {
            echantillonner(pas, b.piece, 0.0, b.t);
        }
    }
    double pire = 0.0;
    int budget = kEchantillonsMax;
    // Every step is paired first: the largest paired distance is what the
    // ranges of pieces are held to (see intervalle), so that the bound
    // reported is close to the true deviation, not merely within tau.
    auto apparierPas = [&](std::size_t de, std::size_t a_, const Element& el,
                           std::vector<Paire>& paires) {
        paires.clear();
        for (std::size_t k = de; k <= a_ && k < pas.size(); ++k) {
            paires.push_back(apparier(pas[k].lieu.piece, pas[k].lieu.t, el));
            cible_ = std::max(cible_, paires.back().d);
        }
    };
    // The intervals between the pairs of steps de.., with optional fixed
    // pairs before and after (the one after ends a step of range
    // noeudDernier).
    auto suite = [&](std::size_t de, const std::vector<Paire>& paires, const Element& el,
                     const Paire* premiere, const Paire* derniere, int noeudDernier) {
        const Paire* prec = premiere;
        for (std::size_t k = 0; k < paires.size() && pire >= 0; ++k) {
            if (prec) {
                intervalle(*prec, paires[k], pas[de + k].noeud, el, tau, 0, pire, budget);
            }
            prec = &paires[k];
        }
        if (derniere && prec && pire >= 0) {
            intervalle(*prec, *derniere, noeudDernier, el, tau, 0, pire, budget);
        }
    };
    cible_ = 0.0;
    if (els.size() == 1) {
        apparierPas(0, pas.size() - 1, els[0], paires0_);
        suite(0, paires0_, els[0], nullptr, nullptr, -1);
        return pire;
    }
    // The curve point facing the junction: where (C - J).TJ changes sign.
    // Ranges of whole pieces over which it changes are opened down to the
    // samples of one piece. (Any curve point may face the junction: the
    // bound holds whatever the pairing; the sign change only keeps it tight.)
    const tVct J = els[1].e.elmDebut;
    const tVct TJ = els[1].e.elmTngDebut;
    auto f = [&](int piece, double t) {
        return dot(sub(point(pieces_[piece].sgCoefSW, t), J), TJ);
    };
    std::size_t k1 = pas.size();
    double fAvant = 0.0, fApres = 0.0;
    for (std::size_t k = 0; k < pas.size(); ++k) {
        fApres = f(pas[k].lieu.piece, pas[k].lieu.t);
        if (fApres > 0) {
            if (k > 0 && pas[k].noeud >= 0) {
                deplier(pas, k);
                --k; // the first of the new steps is next
                fApres = fAvant;
                continue;
            }
            k1 = k;
            break;
        }
        fAvant = fApres;
    }
    // Steps [0, avant] pair with the first element, [apres, end] with the
    // second; the junction pairs with the curve point C(tJ) between them.
    int pieceJ;
    double tJ;
    std::size_t avant = 0, apres = 0;
    bool premierVide = false, secondVide = false;
    if (k1 == 0) {
        // Every sample lies past the junction: it faces the start.
        pieceJ = pas[0].lieu.piece;
        tJ = pas[0].lieu.t;
        premierVide = true;
        apres = 1;
    } else if (k1 == pas.size()) {
        // No sample lies past the junction: it faces the end.
        pieceJ = pas.back().lieu.piece;
        tJ = pas.back().lieu.t;
        avant = pas.size() - 2;
        secondVide = true;
    } else if (pas[k1 - 1].lieu.piece == pas[k1].lieu.piece) {
        // The sign change, bracketed to 2^-20 of the sampling interval by
        // false position (Illinois): f is nearly affine there, so a few steps
        // do what twenty halvings would.
        double lo = pas[k1 - 1].lieu.t, hi = pas[k1].lieu.t, flo = fAvant, fhi = fApres;
        pieceJ = pas[k1].lieu.piece;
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
        pieceJ = pas[k1].lieu.piece;
        tJ = pas[k1].lieu.t;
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
    cible_ = pj.d;
    apparierPas(0, premierVide ? 0 : avant, els[0], paires0_);
    apparierPas(secondVide ? pas.size() - 1 : apres, pas.size() - 1, els[1], paires1_);
    if (premierVide) {
        intervalle(paires0_[0], pj0, -1, els[0], tau, 0, pire, budget);
    } else {
        // Facing the end, the junction closes the last step, whatever it is.
        suite(0, paires0_, els[0], nullptr, &pj0, secondVide ? pas.back().noeud : -1);
    }
    if (pire < 0) {
        return pire;
    }
    if (secondVide) {
        intervalle(pj1, paires1_[0], -1, els[1], tau, 0, pire, budget);
    } else {
        suite(apres, paires1_, els[1], &pj1, nullptr, -1);
    }
    return pire;
}

} // namespace kestrel::ajustement
