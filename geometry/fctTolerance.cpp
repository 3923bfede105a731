#include "geometry/fctTolerance.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctMaths.h"
#include "geometry/fctSegment.h"
#include "geometry/fctToleranceBoucle.h"
#include "geometry/fctToleranceCertificat.h"
#include "geometry/fctToleranceChemin.h"
#include "geometry/fctToleranceGraphe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

// The fit of a whole spline: its stretches without corner, each fitted in two
// passes over the candidate graph (fctToleranceGraphe), whose chain of fewest
// elements (fctToleranceChemin) becomes the elements of the result. Every
// bi-arc used is certified (fctToleranceCertificat).

namespace kestrel {

using namespace ajustement;

namespace {

// --- Tolerances of the fit, each scale-free -------------------------------

// Candidate breakpoints wanted per bi-arc on the second pass.
constexpr double kParBiArc = 8;
constexpr double kParBiArcReduit = 32;
// Most candidate breakpoints a piece is given on the second pass.
constexpr int kCandidatsMax = 512;
// Most candidate breakpoints of a first pass. A stretch of thousands of
// pieces (a spline fitted through scanned points) is first offered fewer per
// piece, down to one every few pieces: every candidate scans the bi-arcs
// toward dozens of others, so the first pass costs its candidates times
// that, and the second pass brings the candidates to kParBiArc per bi-arc
// wherever the first chain's bi-arcs are short.
constexpr int kCandidatsPremierePasse = 512;
// Most candidate breakpoints of a sparser pass first tried on a long stretch
// (see ajusterTroncon).
constexpr int kCandidatsEssai = 128;
// The curve around arcs below the minimum radius is fitted again within
// tolerances doubled up to this many times, then the gap between the last
// two is halved this many times (see garderLeRayon).
constexpr int kDoublementsRayonMin = 12;
constexpr int kAffinagesRayonMin = 5;
// The doubling gives up after this many doublings in a row that left the
// tightest arc as tight.
constexpr int kDoublementsSansProgres = 3;
// The breakpoints a window around arcs below the minimum radius takes on
// either side, on its second try (one on its first).
constexpr std::size_t kMargeRayonMin = 4;

// The best chain over the current candidates, as indexes of its breakpoints.
// With `deuxSeulement`, only the chains of at most two bi-arcs.
std::vector<std::size_t> meilleurChemin(GrapheCandidats& graphe, bool deuxSeulement = false) {
    const std::size_t n = graphe.noeuds().size();
    if (n < 2) {
        return {};
    }
    if (graphe.directSuffit()) {
        return {0, n - 1};
    }
    return cheminMinimal(graphe.successeurs(deuxSeulement));
}

// What the search for the best chain weighs of a chain over the current
// candidates.
struct Bilan {
    double plusSerre = std::numeric_limits<double>::infinity(); // smallest arc below the radius
    double plusCourt = std::numeric_limits<double>::infinity(); // shortest short element
    int serres = 0, courts = 0, elems = 0, plats = 0;
    double ecart = 0.0;
};

Bilan bilan(GrapheCandidats& graphe, const std::vector<std::size_t>& chemin) {
    Bilan b;
    for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
        const Arete& ar = graphe.arete(chemin[k], chemin[k + 1]);
        b.serres += ar.nbSerres;
        b.plats += ar.nbPlats;
        b.courts += ar.nbCourts;
        b.elems += ar.nbElem;
        b.ecart = std::max(b.ecart, ar.ecart);
        b.plusCourt = std::min(b.plusCourt, ar.plusCourt);
        b.plusSerre = std::min(b.plusSerre, ar.plusSerre);
    }
    return b;
}

// Whether a is the better chain, in the order cheminMinimal weighs them.
bool meilleur(const Bilan& a, const Bilan& b) {
    if ((a.plats == 0) != (b.plats == 0)) {
        return a.plats == 0;
    }
    if (a.plusSerre != b.plusSerre && !memeRayon(a.plusSerre, b.plusSerre)) {
        return a.plusSerre > b.plusSerre;
    }
    return std::tuple(-a.plusCourt, a.serres, a.courts, a.elems, a.ecart) <
           std::tuple(-b.plusCourt, b.serres, b.courts, b.elems, b.ecart);
}

// The joint ending the k-th of m intervals of a grid over n pieces (m <= n),
// as a piece index from the first (n: the end). The grid is the same from
// either end, so a spline and its reverse are offered the same candidates,
// and the grid of 2m intervals holds the one of m.
int jointGrille(int k, int m, int n) {
    const auto jusquA = [m, n](int i) { return int(std::int64_t(i) * n / m); };
    return 2 * k <= m ? jusquA(k) : n - jusquA(m - k);
}

bool dansGrille(int p, int m, int n) {
    const int k = int(std::int64_t(p) * m / n);
    for (int i = std::max(0, k - 1); i <= std::min(m, k + 1); ++i) {
        if (jointGrille(i, m, n) == p) {
            return true;
        }
    }
    return false;
}

// Fits one stretch with `candidats` breakpoints first offered per piece,
// then again, denser, on the pieces that first chain cuts more than once.
// A breakpoint of a fitted chain: its place on the curve, and the index of
// the first element after it.
struct Coupure {
    Lieu lieu;
    std::size_t element = 0;
};

void ajusterTroncon(GrapheCandidats& graphe, const Troncon& tr, int candidats, tChaineArcs& chaine,
                    std::vector<Coupure>* coupures = nullptr) {
    graphe.commencer(tr);
    const int nbPieces = tr.derniere - tr.premiere + 1;
    const int parPiece = candidats;
    bool reduit = false;
    int grille = 0;
    std::vector<int> densite;
    // The first grid: `parPiece` candidates per piece, or fewer on a long
    // stretch, down to a grid of joints of `plafond` intervals (`grille`).
    auto premierePasse = [&](int plafond) {
        candidats = parPiece;
        reduit = nbPieces > plafond / candidats;
        grille = 0;
        if (reduit) {
            candidats = plafond / nbPieces;
            if (candidats < 1) {
                candidats = 1;
                grille = plafond;
            }
        }
        // A grid of joints whose neighbours cannot all be joined within the
        // tolerance is made twice as fine, not halved where they fail:
        // halving runs in the direction of travel, and the grid must stay the
        // same from either end.
        for (;;) {
            densite.assign(std::size_t(nbPieces), grille > 0 ? 0 : candidats);
            for (int k = 0; k < grille; ++k) {
                densite[std::size_t(jointGrille(k, grille, nbPieces))] = 1;
            }
            if (graphe.placerNoeuds(densite, grille == 0)) {
                break;
            }
            grille = 2 * grille < nbPieces ? 2 * grille : 0;
        }
        return meilleurChemin(graphe);
    };
    // A long stretch that a chain of two bi-arcs follows on a sparse grid
    // (a circle or a long arc written as a spline of many pieces) keeps that
    // chain: more candidates could only pick another chain of two, and
    // probing every pair of the full grid, where every bi-arc fits, cost
    // seven times the whole conversion of such a drawing. Other chains are
    // sought again on the full grid, which reuses the bi-arcs evaluated.
    std::vector<std::size_t> chemin;
    if (nbPieces > kCandidatsEssai / parPiece) {
        chemin = premierePasse(kCandidatsEssai);
        if (chemin.size() > 3) {
            graphe.echangerPasses();
            chemin.clear();
        }
    }
    if (chemin.empty()) {
        chemin = premierePasse(kCandidatsPremierePasse);
    }
    // The candidates must be dense next to the length of the bi-arcs: every
    // piece is offered again with about kParBiArc candidates per bi-arc of
    // the first chain that crosses it (a multiple of the first count, so that
    // the first candidates stay among them and their bi-arcs are reused).
    // A reduced first grid asks for more per bi-arc, on a grid of joints
    // twice, four times... as fine as the first while it is sparser than one
    // per piece. A chain of two bi-arcs whose stretch no single bi-arc
    // follows cannot get shorter: such stretches, and those that need no more
    // candidates, are not fitted again.
    // Fewer elements are not all that more candidates may give: a first
    // chain that keeps arcs flatter than the machine's largest radius may
    // lose them through a denser placement, with as many bi-arcs or more.
    // (Arcs below the minimum radius are fitted again around them, within
    // wider tolerances.)
    const bool horsLimites = chemin.size() > 1 && bilan(graphe, chemin).plats > 0;
    bool plusDense = false;
    if (chemin.size() > 3 || horsLimites) {
        const double parBiArc = reduit ? kParBiArcReduit : kParBiArc;
        std::vector<int> finesse(std::size_t(nbPieces), 0); // grid intervals asked for
        for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
            const Noeud& a = graphe.noeuds()[chemin[k]];
            const Noeud& b = graphe.noeuds()[chemin[k + 1]];
            const double portee = (b.piece + b.t) - (a.piece + a.t); // in pieces
            const int fin = b.t > 0.0 ? b.piece : b.piece - 1;
            int c = 0, m = grille;
            if (grille > 0 && portee > parBiArc) {
                while (m<nbPieces&& double(nbPieces) / m> portee / parBiArc) {
                    m *= 2;
                }
            }
            if (m >= nbPieces || grille == 0 || portee <= parBiArc) {
                m = 0;
                const double voulu = std::ceil(parBiArc / (portee * candidats));
                c = int(std::min(double(kCandidatsMax / candidats), voulu)) * candidats;
            }
            for (int q = a.piece; q <= fin; ++q) {
                const std::size_t i = std::size_t(q - tr.premiere);
                finesse[i] = std::max(finesse[i], m);
                if (c > densite[i]) {
                    densite[i] = c;
                    plusDense = true;
                }
            }
        }
        for (int i = 0; i < nbPieces && grille > 0; ++i) {
            const int m = finesse[std::size_t(i)];
            if (m > grille && densite[std::size_t(i)] == 0 && dansGrille(i, m, nbPieces)) {
                densite[std::size_t(i)] = 1;
                plusDense = true;
            }
        }
    }
    if (plusDense) {
        graphe.echangerPasses(); // the first pass's bi-arcs are reused
        graphe.placerNoeuds(densite);
        if (chemin.size() == 4 && !horsLimites) {
            // Three bi-arcs: more candidates can only matter through a chain
            // of two, which needs only the bi-arcs leaving the start and those
            // reaching the end. Without a better one, the first chain stays.
            graphe.echangerPasses();
            const auto premier = bilan(graphe, chemin);
            graphe.echangerPasses();
            const std::vector<std::size_t> deux = meilleurChemin(graphe, true);
            if (!deux.empty() && meilleur(bilan(graphe, deux), premier)) {
                chemin = deux;
            } else {
                graphe.echangerPasses();
            }
        } else {
            chemin = meilleurChemin(graphe);
        }
    }
    if (chemin.empty()) {
        return; // a stretch of no length
    }

    chaine.debutsTroncons.push_back(chaine.elements.size());
    Elements els;
    for (std::size_t k = 0; k + 1 < chemin.size(); ++k) {
        const Noeud& a = graphe.noeuds()[chemin[k]];
        const Noeud& b = graphe.noeuds()[chemin[k + 1]];
        if (coupures) {
            coupures->push_back({a, chaine.elements.size()});
        }
        const Arete& ar = graphe.arete(chemin[k], chemin[k + 1]);
        if (!graphe.elements(a, b, ar, els)) {
            echecCalcul("AjusterSpline (bi-arc retenu)");
        }
        for (Element el : els) {
            completer(el);
            chaine.elements.push_back(el.e);
        }
        chaine.ecartMax = std::max(chaine.ecartMax, ar.ecart);
    }
    if (coupures) {
        coupures->push_back({graphe.noeuds()[chemin.back()], chaine.elements.size()});
    }
}

// The tightest bend of a stretch: its smallest radius of curvature, found on
// a grid of each piece's parameters, and where.
struct Courbure {
    double rayon = std::numeric_limits<double>::infinity();
    tVct P{};
};

Courbure courbureMax(const std::vector<tSegment>& pieces, const Troncon& tr) {
    constexpr int kPas = 256;
    Courbure k;
    for (int p = tr.premiere; p <= tr.derniere; ++p) {
        const Coefs& c = pieces[std::size_t(p)].sgCoefSW;
        for (int i = 0; i <= kPas; ++i) {
            const double t = double(i) / kPas;
            tVct d1, d2;
            for (int j = 0; j < 3; ++j) {
                d1[j] = c[3 + j] + t * ((c[6 + j] * 2) + (t * 3) * c[9 + j]);
                d2[j] = (c[6 + j] * 2) + (t * 6) * c[9 + j];
            }
            const double v = norme(d1), x = norme(vctVect(d1, d2));
            if (x > 0 && v * v * v < k.rayon * x) {
                k.rayon = v * v * v / x;
                k.P = point(c, t);
            }
        }
    }
    return k;
}

// The certified deviation of the equal-tangent bi-arc between two parameters
// of one piece, found to within a thousandth of itself.
double ecartBiArc(const std::vector<tSegment>& pieces, const Certificateur& certificateur,
                  int piece, double ta, double tb) {
    const Troncon tr{piece, piece};
    Noeud a = candidat(pieces, tr, piece, ta);
    a.T = ptTangteBalise(pieces[piece], ta);
    Noeud b = candidat(pieces, tr, piece, tb);
    b.T = ptTangteBalise(pieces[piece], tb);
    Elements els;
    if (!biArc(els, a.P, a.T, b.P, b.T, 1.0)) {
        return 0.0; // marks that coincide: nothing to deviate
    }
    // The first bound can be far above the deviation (a tiny piece beside a
    // large one): narrow it down to a thousandth of itself, not a fixed
    // number of halvings of the first bound.
    double haut = certificateur.certifier(a, b, els, std::numeric_limits<double>::max()), bas = 0.0;
    for (int it = 0; it < 200 && haut - bas > 1e-3 * haut; ++it) {
        const double tau = (bas + haut) / 2;
        const double e = certificateur.certifier(a, b, els, tau);
        (e < 0 ? bas : haut) = e < 0 ? tau : e;
    }
    return haut;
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

tChaineArcs ajuster(const std::vector<std::array<double, 12>>& coefs, double tolerance,
                    double longueurMin, const tLimitesArcs& limites, int candidatsParPiece,
                    bool garderRayonMin);

// The curve from a to b (a before b), as pieces of its own.
std::vector<std::array<double, 12>> entre(const std::vector<tSegment>& pieces, const Lieu& a,
                                          const Lieu& b) {
    std::vector<std::array<double, 12>> r;
    for (int p = a.piece; p <= b.piece; ++p) {
        const double ta = p == a.piece ? a.t : 0.0, tb = p == b.piece ? b.t : 1.0;
        if (tb > ta) {
            const Coefs& c = pieces[std::size_t(p)].sgCoefSW;
            r.push_back(ta == 0.0 && tb == 1.0 ? c : sousPiece(c, ta, tb - ta));
        }
    }
    return r;
}

// The smallest radius of the arcs among elements [de, a) (infinite when
// there is none).
double rayonPlusSerre(const std::vector<tElemChaine>& els, std::size_t de, std::size_t a) {
    double r = std::numeric_limits<double>::infinity();
    for (std::size_t k = de; k < a; ++k) {
        if (els[k].elmType == 1) {
            r = std::min(r, els[k].elmRay);
        }
    }
    return r;
}

// Where no chain through the curve's own breakpoints keeps the minimum
// radius: the window from l[0] to l[3] around the tight bend (from l[1] to
// l[2]) becomes the chain fitted within the tolerance up to a place A before
// the bend, a path of arcs of the radius that leaves the curve
// (fctToleranceBoucle.h) from A to a place B after it, and the chain fitted
// within the tolerance from B on. A and B are tried on a grid, the path
// closest to the curve first; the window's ends keep the tangents of the
// elements they replace (`premier`, `dernier`). Its ecartMax bounds how far
// the chain strays; no element when there is none.
tChaineArcs boucleAuRayon(const std::vector<tSegment>& pieces, const std::array<Lieu, 4>& l,
                          const tElemChaine& premier, const tElemChaine& dernier, double tolerance,
                          double longueurMin, const tLimitesArcs& limites, int candidatsParPiece,
                          double echelle) {
    // A hair above the radius, so that arcs rebuilt from their ends keep it.
    double rayon = limites.rayonMin * (1 + 1e-9);
    if (limites.rayonMax > 0) {
        rayon = std::min(rayon, limites.rayonMax);
    }
    constexpr double demiTour = std::numbers::pi;
    const double balayageMax =
        limites.angleMax > 0 ? std::min(limites.angleMax, demiTour) : demiTour;
    const double nulle = kEcartJointRelatif * echelle;
    auto garde = [&](const std::vector<tElemChaine>& els) {
        return rayonPlusSerre(els, 0, els.size()) >= limites.rayonMin;
    };
    // The path closest to the curve between two places, by an estimate over
    // coarse samples (with `fin`, then bounded over samples fine enough for
    // the bound to be near its distance).
    struct Chemin {
        std::vector<tElemChaine> els;
        double ecart = std::numeric_limits<double>::infinity();
    };
    // The plane of a window that closes on itself, or whose ends are on one
    // line: the one holding its start tangent and its middle.
    tVct normale{};
    {
        const double g = (l[0].piece + l[0].t + l[3].piece + l[3].t) / 2;
        const int p = std::min(int(g), int(pieces.size()) - 1);
        const tVct M = point(pieces[std::size_t(p)].sgCoefSW, std::min(1.0, g - p));
        const tVct n = vctVect(premier.elmTngDebut, sub(M, premier.elmDebut));
        const double ln = Norme(n);
        if (ln > kBalayageDroit * Norme(sub(M, premier.elmDebut))) {
            normale = vctMul(n, 1.0 / ln);
        }
    }
    // The estimates stop at the closest path found so far (`plafond`): what
    // is farther is only tried last.
    double plafond = std::numeric_limits<double>::infinity();
    auto plusProche = [&](const Lieu& a, tVct A, tVct TA, const Lieu& b, tVct B, tVct TB,
                          bool fin) {
        Chemin c;
        const auto courbe = entre(pieces, a, b);
        const double taille = Norme(sub(B, A)) + rayon;
        for (auto& els : cheminsAuRayon(A, TA, B, TB, normale, rayon, balayageMax, nulle)) {
            const double e = !garde(els) ? c.ecart
                                         : ecartEstime(courbe, els, taille / 16,
                                                       fin ? c.ecart : std::min(plafond, c.ecart));
            if (e < c.ecart) {
                c = {std::move(els), e};
            }
        }
        if (fin && !c.els.empty()) {
            c.ecart = ecartBorne(courbe, c.els, std::max(c.ecart / 32, taille / 4096)) +
                      kMargeArrondi * echelle;
        }
        return c;
    };
    // The grid's places: k quarters of the length of the curve from a to b
    // (measured along chords of 16 per piece), so that they do not depend on
    // how the curve is cut into pieces.
    constexpr int kPlaces = 4; // intervals of the grid on either side
    auto grille = [&](const Lieu& a, const Lieu& b) {
        std::array<Lieu, kPlaces + 1> g{a};
        std::vector<std::pair<double, double>> s{{a.piece + a.t, 0.0}}; // parameter, length
        const double ga = a.piece + a.t, gb = b.piece + b.t;
        constexpr int kParPiece = 16;
        const int nb = std::max(1, int(std::ceil((gb - ga) * kParPiece)));
        tVct prec = point(pieces[std::size_t(a.piece)].sgCoefSW, a.t);
        for (int i = 1; i <= nb; ++i) {
            const double x = i == nb ? gb : ga + (gb - ga) * i / nb;
            const int p = std::min(int(x), int(pieces.size()) - 1);
            const tVct q = point(pieces[std::size_t(p)].sgCoefSW, std::min(1.0, x - p));
            s.emplace_back(x, s.back().second + Norme(sub(q, prec)));
            prec = q;
        }
        for (int k = 1; k < kPlaces; ++k) {
            const double voulu = s.back().second * k / kPlaces;
            std::size_t i = 1;
            while (i + 1 < s.size() && s[i].second < voulu) {
                ++i;
            }
            const double d = s[i].second - s[i - 1].second;
            const double x = s[i - 1].first + (d > 0 ? (voulu - s[i - 1].second) / d : 0.0) *
                                                  (s[i].first - s[i - 1].first);
            const int p = std::min(int(x), int(pieces.size()) - 1);
            g[std::size_t(k)] = Lieu{p, std::min(1.0, x - p)};
        }
        g[kPlaces] = b;
        return g;
    };
    const auto placesA = grille(l[0], l[1]), placesB = grille(l[2], l[3]);
    // The unit tangent at a place (zero where the curve's parametrisation
    // stops, at a joint whose pieces have no derivative there: no path
    // starts there).
    auto tangente = [&](const Lieu& a) {
        const Coefs& c = pieces[std::size_t(a.piece)].sgCoefSW;
        tVct d;
        for (int k = 0; k < 3; ++k) {
            d[k] = c[3 + k] + a.t * (2 * c[6 + k] + 3 * a.t * c[9 + k]);
        }
        const double ld = Norme(d);
        return ld > 0 ? vctMul(d, 1.0 / ld) : tVct{};
    };
    struct Essai {
        double ecart;
        int ka, kb;
    };
    std::vector<Essai> essais;
    for (int ka = 0; ka <= kPlaces; ++ka) {
        const Lieu a = placesA[std::size_t(ka)];
        const tVct A =
            ka == 0 ? premier.elmDebut : point(pieces[std::size_t(a.piece)].sgCoefSW, a.t);
        const tVct TA = ka == 0 ? premier.elmTngDebut : tangente(a);
        for (int kb = 0; kb <= kPlaces && Norme(TA) > 0; ++kb) {
            const Lieu b = placesB[std::size_t(kb)];
            const bool finB = kb == kPlaces;
            const tVct B =
                finB ? dernier.elmFin : point(pieces[std::size_t(b.piece)].sgCoefSW, b.t);
            const tVct TB = finB ? dernier.elmTngFin : tangente(b);
            if (!(Norme(TB) > 0)) {
                continue;
            }
            const Chemin c = plusProche(a, A, TA, b, B, TB, false);
            if (!c.els.empty()) {
                essais.push_back({c.ecart, ka, kb});
                plafond = std::min(plafond, c.ecart);
            }
        }
    }
    std::sort(essais.begin(), essais.end(),
              [](const Essai& x, const Essai& y) { return x.ecart < y.ecart; });
    // The closest first; the sides fitted within the tolerance must keep the
    // radius too. A path over the whole window needs no side, and ends the
    // tries.
    tChaineArcs boucle;
    for (const Essai& e : essais) {
        const Lieu a = placesA[std::size_t(e.ka)], b = placesB[std::size_t(e.kb)];
        tChaineArcs avant, apres;
        auto cote = [&](const Lieu& de, const Lieu& a_, tChaineArcs& c) {
            c = ajuster(entre(pieces, de, a_), tolerance, longueurMin, limites, candidatsParPiece,
                        false);
            return !c.elements.empty() && c.debutsTroncons.size() == 1 && garde(c.elements);
        };
        if ((e.ka > 0 && !cote(l[0], a, avant)) || (e.kb < kPlaces && !cote(b, l[3], apres))) {
            continue;
        }
        const tVct A = avant.elements.empty() ? premier.elmDebut : avant.elements.back().elmFin;
        const tVct TA =
            avant.elements.empty() ? premier.elmTngDebut : avant.elements.back().elmTngFin;
        const tVct B = apres.elements.empty() ? dernier.elmFin : apres.elements.front().elmDebut;
        const tVct TB =
            apres.elements.empty() ? dernier.elmTngFin : apres.elements.front().elmTngDebut;
        const Chemin c = plusProche(a, A, TA, b, B, TB, true);
        if (c.els.empty()) {
            continue;
        }
        boucle.elements = std::move(avant.elements);
        boucle.elements.insert(boucle.elements.end(), c.els.begin(), c.els.end());
        boucle.elements.insert(boucle.elements.end(), apres.elements.begin(), apres.elements.end());
        boucle.debutsTroncons = {0};
        boucle.ecartMax = std::max({avant.ecartMax, apres.ecartMax, c.ecart});
        break;
    }
    return boucle;
}

// The machine cannot bend below its minimum radius. Where a stretch's chain
// keeps the tolerance only with arcs below it, the curve around them (from a
// breakpoint or more before to one or more after) is fitted again within
// wider tolerances, doubled until no arc is below the radius, then narrowed
// down between the last two. The chain closest to the curve that keeps the
// radius takes their place; the rest of the stretch keeps the tolerance, and
// the new stretch meets it at the same points with the same tangents (the
// curve's own: a window starts and ends inside a piece, or at the stretch's
// ends, never at a joint, whose tangent is a mean of two). Where none is
// found, the arcs stay, counted. (Breakpoints keep the curve's tangents:
// where the curve turns more than two arcs may sweep over less than the
// radius allows, as at the tight end of a spiral under a largest angle, no
// tolerance helps, and the doubling stops once the tightest arc has stopped
// widening.)
void garderLeRayon(const std::vector<tSegment>& pieces, const std::vector<Coupure>& coupures,
                   double tolerance, double longueurMin, const tLimitesArcs& limites,
                   int candidatsParPiece, double echelle, tChaineArcs& chaine) {
    const std::size_t n = coupures.size();
    auto serree = [&](std::size_t e) {
        return rayonPlusSerre(chaine.elements, coupures[e].element, coupures[e + 1].element) <
               limites.rayonMin;
    };
    auto bord = [&](std::size_t k) {
        return k == 0 || k + 1 == n || (coupures[k].lieu.t > 0.0 && coupures[k].lieu.t < 1.0);
    };
    // Runs of edges holding arcs below the radius, as ranges of breakpoints.
    std::vector<std::pair<std::size_t, std::size_t>> fenetres;
    for (std::size_t e = 0; e + 1 < n;) {
        if (!serree(e)) {
            ++e;
            continue;
        }
        std::size_t f = e;
        while (f + 2 < n && serree(f + 1)) {
            ++f;
        }
        fenetres.emplace_back(e, f + 1);
        e = f + 1;
    }
    // From the last, so that replacing elements leaves the breakpoints
    // before them where they were; a window stops where the next one began.
    std::size_t limite = n - 1;
    for (auto it = fenetres.rbegin(); it != fenetres.rend(); ++it) {
        if (it->first >= limite) {
            continue; // replaced already, by the wide window of a later run
        }
        // The windows: from `marge` breakpoints before the run to as many
        // after it, each end inside a piece (false when none is).
        auto fenetre = [&](std::size_t marge, std::size_t& i, std::size_t& j) {
            i = it->first > marge ? it->first - marge : 0;
            while (!bord(i)) {
                --i;
            }
            j = std::min(limite, it->second + marge);
            while (j < limite && !bord(j)) {
                ++j;
            }
            return bord(j);
        };
        // The closer of the chains found with a narrow and a wide window.
        tChaineArcs meilleure;
        std::size_t debutUtilise = it->first, iMeilleure = 0, jMeilleure = 0;
        for (std::size_t marge : {std::size_t(1), kMargeRayonMin}) {
            std::size_t i = 0, j = 0;
            if (!fenetre(marge, i, j)) {
                continue;
            }
            const std::size_t premier = coupures[i].element, fin = coupures[j].element;
            const auto courbe = entre(pieces, coupures[i].lieu, coupures[j].lieu);
            auto essayer = [&](double tau, tChaineArcs& c) {
                c = ajuster(courbe, tau, longueurMin, limites, candidatsParPiece, false);
                return !c.elements.empty() && c.debutsTroncons.size() == 1 &&
                       rayonPlusSerre(c.elements, 0, c.elements.size()) >= limites.rayonMin;
            };
            tChaineArcs gardee, essai;
            double trop = tolerance, assez = 0.0;
            double plusSerre = rayonPlusSerre(chaine.elements, premier, fin);
            for (int d = 1, stables = 0;
                 d <= kDoublementsRayonMin && assez == 0.0 && stables < kDoublementsSansProgres;
                 ++d) {
                const double tau = std::ldexp(tolerance, d);
                if (essayer(tau, essai)) {
                    assez = tau;
                    gardee = std::move(essai);
                } else {
                    trop = tau;
                    const double r = rayonPlusSerre(essai.elements, 0, essai.elements.size());
                    stables = r > plusSerre * (1 + 1e-6) ? 0 : stables + 1;
                    plusSerre = std::max(plusSerre, r);
                }
            }
            if (assez == 0.0) {
                continue;
            }
            for (int r = 0; r < kAffinagesRayonMin; ++r) {
                const double tau = (trop + assez) / 2;
                if (essayer(tau, essai)) {
                    assez = tau;
                    gardee = std::move(essai);
                } else {
                    trop = tau;
                }
            }
            if (meilleure.elements.empty() || gardee.ecartMax < meilleure.ecartMax) {
                meilleure = std::move(gardee);
                iMeilleure = i;
                jMeilleure = j;
            }
        }
        // No chain through the curve's own breakpoints keeps the radius: a
        // path of arcs of that radius leaves the curve inside the wide
        // window, as close to it as a grid of places allows (the narrow
        // window gave no closer path on any public drawing, for twice the
        // time).
        std::size_t i = 0, j = 0;
        if (meilleure.elements.empty() && fenetre(kMargeRayonMin, i, j)) {
            const std::size_t premier = coupures[i].element, fin = coupures[j].element;
            meilleure = boucleAuRayon(pieces,
                                      {coupures[i].lieu, coupures[it->first].lieu,
                                       coupures[it->second].lieu, coupures[j].lieu},
                                      chaine.elements[premier], chaine.elements[fin - 1], tolerance,
                                      longueurMin, limites, candidatsParPiece, echelle);
            iMeilleure = i;
            jMeilleure = j;
        }
        if (!meilleure.elements.empty()) {
            const std::size_t i = iMeilleure;
            const std::size_t premier = coupures[i].element, fin = coupures[jMeilleure].element;
            tChaineArcs& gardee = meilleure;
            // The same ends as the elements replaced, to the last bit.
            gardee.elements.front().elmDebut = chaine.elements[premier].elmDebut;
            gardee.elements.back().elmFin = chaine.elements[fin - 1].elmFin;
            chaine.elements.erase(chaine.elements.begin() + std::ptrdiff_t(premier),
                                  chaine.elements.begin() + std::ptrdiff_t(fin));
            chaine.elements.insert(chaine.elements.begin() + std::ptrdiff_t(premier),
                                   gardee.elements.begin(), gardee.elements.end());
            const std::ptrdiff_t decalage =
                std::ptrdiff_t(gardee.elements.size()) - std::ptrdiff_t(fin - premier);
            for (std::size_t& d : chaine.debutsTroncons) {
                d = d > premier ? std::size_t(std::ptrdiff_t(d) + decalage) : d;
            }
            chaine.ecartMax = std::max(chaine.ecartMax, gardee.ecartMax);
            // A path that leaves the curve may still keep the tolerance:
            // nothing to say of it then.
            if (gardee.ecartMax > tolerance) {
                chaine.ecartRayonMin = std::max(chaine.ecartRayonMin, gardee.ecartMax);
                ++chaine.nbTronconsRayonMin;
            }
            debutUtilise = i;
        }
        limite = std::min(limite, debutUtilise);
    }
}

tChaineArcs ajuster(const std::vector<std::array<double, 12>>& coefs, double tolerance,
                    double longueurMin, const tLimitesArcs& limites, int candidatsParPiece,
                    bool garderRayonMin) {
    if (candidatsParPiece < 1) {
        throw ErreurCalcul("Erreur de calcul : au moins un candidat par pièce");
    }
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
        throw ErreurCalcul("Erreur de calcul : la tolérance doit être un nombre positif");
    }
    if (!(longueurMin >= 0.0) || !std::isfinite(longueurMin)) {
        throw ErreurCalcul("Erreur de calcul : la longueur minimale doit être positive ou nulle");
    }
    if (!(limites.rayonMin >= 0.0) || !std::isfinite(limites.rayonMin)) {
        throw ErreurCalcul("Erreur de calcul : le rayon minimal doit être positif ou nul");
    }
    if (!(limites.angleMax >= 0.0) || !std::isfinite(limites.angleMax)) {
        throw ErreurCalcul("Erreur de calcul : l'angle maximal doit être positif ou nul");
    }
    if (!(limites.rayonMax >= 0.0) || !std::isfinite(limites.rayonMax) ||
        (limites.rayonMax > 0 && limites.rayonMax < limites.rayonMin)) {
        throw ErreurCalcul("Erreur de calcul : le rayon maximal doit être positif ou nul, et "
                           "pas inférieur au rayon minimal");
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
    GrapheCandidats graphe(pieces, tolerance, longueurMin, echelle, limites);
    for (const Troncon& tr : troncons) {
        const std::size_t avant = chaine.elements.size();
        std::vector<Coupure> coupures;
        ajusterTroncon(graphe, tr, candidatsParPiece, chaine, &coupures);
        // A window's own fit (garderRayonMin false) is only weighed by its
        // caller: nothing to say of it.
        if (!garderRayonMin ||
            rayonPlusSerre(chaine.elements, avant, chaine.elements.size()) >= limites.rayonMin) {
            continue;
        }
        // Only the curve bending tighter forces an arc below the minimum
        // radius: where, and how tight, is what the user must be told.
        const Courbure k = courbureMax(pieces, tr);
        if (chaine.rayonSerre == 0.0 || k.rayon < chaine.rayonSerre) {
            chaine.rayonSerre = k.rayon;
            chaine.pointSerre = k.P;
        }
        garderLeRayon(pieces, coupures, tolerance, longueurMin, limites, candidatsParPiece, echelle,
                      chaine);
    }
    chaine.plusCourt = std::numeric_limits<double>::infinity();
    for (const auto& e : chaine.elements) {
        chaine.plusCourt = std::min(chaine.plusCourt, e.elmLongueur);
        chaine.nbCourts += e.elmLongueur < longueurMin ? 1 : 0;
        if (e.elmType == 1 && limites.rayonMax > 0 && e.elmRay > limites.rayonMax) {
            ++chaine.nbSurRayonMax;
        }
        if (e.elmType == 1 && e.elmRay < limites.rayonMin) {
            ++chaine.nbSousRayonMin;
            chaine.rayonMinChaine =
                chaine.nbSousRayonMin == 1 ? e.elmRay : std::min(chaine.rayonMinChaine, e.elmRay);
        }
    }
    return chaine;
}

} // namespace

tChaineArcs AjusterSpline(const std::vector<std::array<double, 12>>& coefs, double tolerance,
                          double longueurMin, const tLimitesArcs& limites, int candidatsParPiece) {
    return ajuster(coefs, tolerance, longueurMin, limites, candidatsParPiece, true);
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
    const ajustement::Certificateur certificateur(pieces, echelle);
    double pire = 0.0;
    for (int p = 0; p < int(pieces.size()); ++p) {
        for (int j = 1; j <= nb; ++j) {
            pire = std::max(
                pire, ecartBiArc(pieces, certificateur, p, double(j - 1) / nb, double(j) / nb));
        }
    }
    return pire;
}

} // namespace kestrel
