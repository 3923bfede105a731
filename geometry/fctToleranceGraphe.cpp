#include "geometry/fctToleranceGraphe.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctMaths.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace kestrel::ajustement {

namespace {

// Ratios of the tangent lengths tried when the equal-tangent bi-arc fails: the
// junction moves toward one end or the other.
constexpr double kRapports[] = {0.6, 1.0 / 0.6};
// Halvings of the gap between two candidates before the tolerance is declared
// out of reach of double precision.
constexpr double kEcartCandidatsMin = 1e-12;
// A scan over the breakpoints that follow (or precede) a candidate stops after
// this many bi-arcs in a row fail, spanning at least this part of a piece
// (on dense candidates, a short run of failures may hide bi-arcs that fit).
// It also stops after kPorteeMax candidates one by one: on a long smooth
// spline of many pieces (a circle written as a hundred arcs) every bi-arc
// would fit and the scan would grow with the square of the length. When the
// last of them still fits, the scan goes on by doubling steps, then halves the
// gap between the last bi-arc that fits and the first that does not: the
// farthest reach is found in a few bi-arcs.
constexpr int kEchecsConsecutifs = 3;
constexpr double kEcartEchecs = 0.5;

// The place at fraction f of the parameter span from a to b.
Lieu partA(const Noeud& a, const Noeud& b, double f) {
    const double ua = a.piece + a.t, ub = b.piece + b.t;
    const double u = ua + f * (ub - ua);
    const int piece = std::clamp(int(std::floor(u)), a.piece, b.piece);
    const double t = std::clamp(u - piece, 0.0, 1.0);
    return {piece, t};
}

} // namespace

Noeud candidat(const std::vector<tSegment>& pieces, const Troncon& tr, int piece, double t) {
    Noeud n;
    n.piece = piece;
    n.t = t;
    const tSegment& sg = pieces[piece];
    n.P = point(sg.sgCoefSW, t);
    if (t == 0.0 && piece > tr.premiere) {
        // A joint spanned by the chain: both pieces' tangents, averaged.
        const tVct avant = ptTangteBalise(pieces[piece - 1], 1.0);
        n.T =
            Normalise(vctAdd(avant, ptTangteBalise(sg, 0.0)), "AjusterSpline (tangente au joint)");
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

Arete GrapheCandidats::evaluer(const Noeud& a, const Noeud& b) {
    ++evaluations_;
    Arete ar;
    Elements els;
    // `rayonTrois` > 0: the arc-line-arc path of arcs of that radius, not
    // the bi-arc of ratio `rho`; `ligne`: one line.
    auto essayer = [&](double rho, double rayonTrois, bool ligne = false) {
        const bool trois = rayonTrois > 0.0;
        if (ligne   ? !ligneDroite(els, a.P, a.T, b.P, b.T, angleLigne_)
            : trois ? !arcLigneArc(els, a.P, a.T, b.P, b.T, rayonTrois, longueurNulle_)
                    : !biArc(els, a.P, a.T, b.P, b.T, rho)) {
            return;
        }
        int serres = 0, plats = 0;
        double plusSerre = std::numeric_limits<double>::infinity();
        for (const Element& el : els) {
            // A junction that doubles back on the start or the end would
            // leave an element of no length, which no CAD system keeps.
            // (The length is at least the chord.)
            if (el.corde <= longueurNulle_ && longueur(el) <= longueurNulle_) {
                return;
            }
            if (el.e.elmType == 1) {
                if (limites_.angleMax > 0 && 2 * std::atan2(el.n, el.dT) > limites_.angleMax) {
                    return;
                }
                if (el.e.elmRay < limites_.rayonMin) {
                    ++serres;
                    plusSerre = std::min(plusSerre, el.e.elmRay);
                }
                // A bi-arc flatter than the largest radius is kept for where
                // no arc-line-arc path joins its ends (a curve out of its
                // plane), and counted like an arc below the minimum radius.
                if (limites_.rayonMax > 0 && el.e.elmRay > limites_.rayonMax) {
                    ++serres;
                    ++plats;
                }
            }
        }
        // Fewer arcs flatter than the largest radius, then fewer beyond the
        // radii, then wider ones below the minimum, come first.
        if (ar.valide && std::tuple(plats, serres, -plusSerre) >
                             std::tuple(ar.nbPlats, ar.nbSerres, -ar.plusSerre)) {
            return;
        }
        const bool meilleurRayon =
            ar.valide && std::tuple(plats, serres, -plusSerre) <
                             std::tuple(ar.nbPlats, ar.nbSerres, -ar.plusSerre);
        // One probe first, halfway: the true distance from that curve point
        // to the bi-arc above the tolerance rules the bi-arc out at once.
        // (More probes cost more than the certifications they spare.)
        if (certificateur_.distanceAppariee(partA(a, b, 0.5), els) > tau_) {
            return;
        }
        const double e =
            els.size() == 3 ? certifierTrois(a, b, els) : certificateur_.certifier(a, b, els, tau_);
        if (e < 0 || (ar.valide && !meilleurRayon && e >= ar.ecart)) {
            return;
        }
        ar.valide = true;
        ar.ecart = e;
        ar.rho = rho;
        ar.arcLigneArc = trois;
        ar.ligne = ligne;
        ar.rayonTrois = rayonTrois;
        ar.nbElem = int(els.size());
        ar.nbSerres = serres;
        ar.nbPlats = plats;
        ar.plusSerre = plusSerre;
        ar.nbCourts = 0;
        ar.plusCourt = std::numeric_limits<double>::infinity();
        for (const Element& el : els) {
            if (el.corde < lmin_) {
                const double l = longueur(el);
                if (l < lmin_) {
                    ++ar.nbCourts;
                    ar.plusCourt = std::min(ar.plusCourt, l);
                }
            }
        }
    };
    essayer(1.0, 0.0);
    if (!ar.valide || ar.nbSerres > 0) {
        for (double rho : kRapports) {
            essayer(rho, 0.0);
        }
    }
    // Arc, line, arc: of the largest radius, then tighter, never below the
    // smallest. Tighter arcs serve where the breakpoints' tangents turn
    // more than an arc of the largest radius can over the little the chord
    // leaves it (a curve that bends tight just before a breakpoint).
    if (limites_.rayonMax > 0) {
        double r = rayonArcLigneArc();
        for (int k = 0; k < kRayonsArcLigneArc && (!ar.valide || ar.nbSerres > 0) &&
                        r > limites_.rayonMin * (1 + 1e-6);
             ++k, r /= 2) {
            essayer(1.0, r);
        }
        // A near-line of the curve whose ends turn by a hair.
        if (!ar.valide || ar.nbSerres > 0) {
            essayer(1.0, 0.0, true);
        }
    }
    return ar;
}

bool GrapheCandidats::elements(const Noeud& a, const Noeud& b, const Arete& ar,
                               Elements& els) const {
    if (ar.ligne) {
        return ligneDroite(els, a.P, a.T, b.P, b.T, angleLigne_);
    }
    return ar.arcLigneArc ? arcLigneArc(els, a.P, a.T, b.P, b.T, ar.rayonTrois, longueurNulle_)
                          : biArc(els, a.P, a.T, b.P, b.T, ar.rho);
}

double GrapheCandidats::certifierTrois(const Noeud& a, const Noeud& b, const Elements& els) const {
    // Two paths of two elements each, split at the middle M of the line,
    // each certified as a bi-arc is: the first against the curve up to a
    // place facing M from beyond, the second from a place facing it from
    // before. So each pairs M with itself at its end, the two stretches of
    // curve overlap by a hair, and every point of curve and path is covered.
    const Element& ligne = els[1];
    const tVct M = addMul(ligne.e.elmDebut, ligne.u, ligne.e.elmLongueur / 2);
    auto g = [&](double f) {
        const Lieu l = partA(a, b, f);
        return dot(sub(point(pieces_[std::size_t(l.piece)].sgCoefSW, l.t), M), ligne.u);
    };
    double lo = 0.0, hi = 1.0;
    if (!(g(lo) < 0 && g(hi) >= 0)) {
        return -1;
    }
    for (int it = 0; it < 60 && hi - lo > 1e-15; ++it) {
        const double mi = (lo + hi) / 2;
        (g(mi) < 0 ? lo : hi) = mi;
    }
    Elements premiers, seconds;
    Element moitie;
    premiers.push_back(els[0]);
    if (!elementDepuis(moitie, ligne.e.elmDebut, ligne.u, M) || moitie.e.elmType != 2) {
        return -1;
    }
    premiers.push_back(moitie);
    if (!elementDepuis(moitie, M, ligne.u, ligne.e.elmFin) || moitie.e.elmType != 2) {
        return -1;
    }
    seconds.push_back(moitie);
    seconds.push_back(els[2]);
    const Lieu avant = partA(a, b, lo), apres = partA(a, b, hi);
    const double e0 = certificateur_.certifier(a, apres, premiers, tau_);
    if (e0 < 0) {
        return -1;
    }
    const double e1 = certificateur_.certifier(avant, b, seconds, tau_);
    return e1 < 0 ? -1 : std::max(e0, e1);
}

const Arete& GrapheCandidats::arete(std::size_t i, std::size_t j) {
    Passe& p = cour_;
    if (j - i > p.largeur) {
        auto& l = p.lointaines[i];
        for (const auto& [k, ar] : l) {
            if (k == j) {
                return ar;
            }
        }
        Arete ar = evaluer(p.noeuds[i], p.noeuds[j]);
        ar.connue = true;
        l.emplace_back(j, ar);
        return l.back().second;
    }
    Arete& ar = p.aretes[i * p.largeur + (j - i - 1)];
    if (!ar.connue) {
        const std::size_t pi = p.indicePrec[i], pj = p.indicePrec[j];
        const Passe& q = prec_;
        if (pi != npos && pj != npos && pj > pi && pj - pi <= q.largeur &&
            q.aretes[pi * q.largeur + (pj - pi - 1)].connue) {
            ar = q.aretes[pi * q.largeur + (pj - pi - 1)];
        } else {
            ar = evaluer(p.noeuds[i], p.noeuds[j]);
            ar.connue = true;
        }
    }
    return ar;
}

void GrapheCandidats::commencer(const Troncon& tr) {
    tr_ = tr;
    prec_.noeuds.clear();
}

bool GrapheCandidats::placerNoeuds(const std::vector<int>& candidats, bool diviser) {
    const Troncon& tr = tr_;
    std::vector<Noeud>& noeuds = cour_.noeuds;
    // Candidate breakpoints: a grid on every piece, then halved where even
    // two neighbours cannot be joined within the tolerance.
    std::vector<Noeud>& grille = grille_;
    grille.clear();
    for (int p = tr.premiere; p <= tr.derniere; ++p) {
        const int c = candidats[std::size_t(p - tr.premiere)];
        for (int k = 0; k < c; ++k) {
            grille.push_back(candidat(pieces_, tr, p, double(k) / c));
        }
    }
    grille.push_back(candidat(pieces_, tr, tr.derniere, 1.0));
    noeuds.clear();
    noeuds.push_back(grille[0]);
    voisins_.assign(1, Arete{});
    for (std::size_t k = 1; k < grille.size(); ++k) {
        std::vector<Noeud>& pile = pile_;
        pile.assign(1, grille[k]);
        const bool derniere = k + 1 == grille.size();
        while (!pile.empty()) {
            const Noeud& a = noeuds.back();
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
                } else if (derniere && noeuds.size() > 1) {
                    noeuds.pop_back();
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
                noeuds.push_back(b);
                pile.pop_back();
                continue;
            }
            if (!diviser) {
                return false;
            }
            // Halfway, in the piece of a when b is at most at the next
            // joint; halfway along the pieces on a sparse grid.
            Lieu milieu{a.piece, 0.0};
            double ecart = 0.0;
            if (b.piece <= a.piece + 1) {
                const double tb = a.piece == b.piece ? b.t : 1.0;
                ecart = tb - a.t;
                milieu.t = (a.t + tb) / 2;
            } else {
                ecart = (b.piece + b.t) - (a.piece + a.t);
                milieu = partA(a, b, 0.5);
            }
            if (ecart < kEcartCandidatsMin) {
                throw ErreurCalcul("Erreur de calcul : tolérance trop fine pour être garantie "
                                   "en double précision sur cette spline");
            }
            pile.push_back(candidat(pieces_, tr, milieu.piece, milieu.t));
        }
    }
    // The edges, none evaluated yet, and where each candidate stood in the
    // previous placement.
    const std::size_t n = noeuds.size();
    const std::size_t largeur = std::min(kPorteeMax, n - 1);
    cour_.largeur = largeur;
    cour_.aretes.assign(n * largeur, Arete{});
    for (std::size_t k = 1; k < n; ++k) {
        cour_.aretes[(k - 1) * largeur] = voisins_[k]; // already evaluated
    }
    cour_.lointaines.assign(n, {});
    std::vector<std::size_t>& indicePrec = cour_.indicePrec;
    const std::vector<Noeud>& noeudsPrec = prec_.noeuds;
    indicePrec.assign(n, npos);
    for (std::size_t i = 0, k = 0; i < n && k < noeudsPrec.size(); ++i) {
        const Noeud& x = noeuds[i];
        while (k < noeudsPrec.size() &&
               (noeudsPrec[k].piece < x.piece ||
                (noeudsPrec[k].piece == x.piece && noeudsPrec[k].t < x.t))) {
            ++k;
        }
        if (k < noeudsPrec.size() && noeudsPrec[k].piece == x.piece && noeudsPrec[k].t == x.t) {
            indicePrec[i] = k;
        }
    }
    return true;
}

bool GrapheCandidats::deuxLignes() const {
    auto ligne = [](const Noeud& a, const Noeud& b) {
        Elements els;
        for (double rho : {1.0, kRapports[0], kRapports[1]}) {
            if (biArc(els, a.P, a.T, b.P, b.T, rho) && els.size() == 1) {
                return true;
            }
        }
        return false;
    };
    const std::vector<Noeud>& noeuds = cour_.noeuds;
    const std::size_t n = noeuds.size();
    for (std::size_t j = 1; j + 1 < n; ++j) {
        if (ligne(noeuds[0], noeuds[j]) && ligne(noeuds[j], noeuds[n - 1])) {
            return true;
        }
    }
    return false;
}

bool GrapheCandidats::directSuffit() {
    // A stretch that one bi-arc follows within the tolerance, with no element
    // too short, needs no search: no other chain has fewer elements, and one
    // with as many would be two lines, which only a straight stretch allows.
    const std::size_t n = cour_.noeuds.size();
    if (n < 2) {
        return false;
    }
    const Arete& direct = arete(0, n - 1);
    return direct.valide && direct.nbCourts == 0 && direct.nbSerres == 0 &&
           (direct.nbElem == 1 || !deuxLignes());
}

const GrapheChemin& GrapheCandidats::successeurs(bool deuxSeulement) {
    const std::vector<Noeud>& noeuds = cour_.noeuds;
    const std::size_t n = noeuds.size();
    // Scanning both ways makes the edge set the same for the spline and for
    // its reverse.
    std::vector<std::vector<Successeur>>& successeurs = chemin_.successeurs;
    if (successeurs.size() < n) {
        successeurs.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        successeurs[i].clear();
    }
    auto succ = [](std::size_t j, const Arete& ar) {
        return Successeur{j,           ar.nbCourts,  ar.nbElem, ar.ecart, ar.plusCourt,
                          ar.nbSerres, ar.plusSerre, ar.nbPlats};
    };
    auto ajouter = [&](std::size_t i, std::size_t j, const Arete& ar) {
        auto& s = successeurs[i];
        if (std::find_if(s.begin(), s.end(), [j](const Successeur& x) { return x.vers == j; }) ==
            s.end()) {
            s.push_back(succ(j, ar));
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
    auto u = [&](std::size_t k) { return noeuds[k].piece + noeuds[k].t; };
    for (std::size_t i = 0; i + 1 < (deuxSeulement ? 2 : n); ++i) {
        int echecs = 0;
        double premierEchec = 0.0;
        std::size_t j = i + 1;
        for (; j < n && j <= i + kPorteeMax &&
               !(echecs >= echecsMax && u(j - 1) - premierEchec >= kEcartEchecs);
             ++j) {
            const Arete& ar = arete(i, j);
            if (ar.valide) {
                successeurs[i].push_back(succ(j, ar));
                echecs = 0;
            } else {
                premierEchec = echecs == 0 ? u(j) : premierEchec;
                ++echecs;
            }
        }
        if (j == i + kPorteeMax + 1 && j < n && echecs == 0) {
            auLoin(n - 1 - i, [&](std::size_t k) {
                const Arete& ar = arete(i, i + k);
                if (ar.valide) {
                    ajouter(i, i + k, ar);
                }
                return ar.valide;
            });
        }
    }
    for (std::size_t j = n - 1; j > (deuxSeulement ? n - 2 : 0); --j) {
        int echecs = 0;
        double premierEchec = 0.0;
        std::size_t i = j;
        while (!(echecs >= echecsMax && premierEchec - u(i) >= kEcartEchecs) && i-- > 0 &&
               i + kPorteeMax >= j) {
            const Arete& ar = arete(i, j);
            if (ar.valide) {
                ajouter(i, j, ar);
                echecs = 0;
            } else {
                premierEchec = echecs == 0 ? u(i) : premierEchec;
                ++echecs;
            }
        }
        if (i + kPorteeMax + 1 == j && i + 1 > 0 && echecs == 0) {
            auLoin(j, [&](std::size_t k) {
                const Arete& ar = arete(j - k, j);
                if (ar.valide) {
                    ajouter(j - k, j, ar);
                }
                return ar.valide;
            });
        }
    }
    // The tie-break weight: a weighted coordinate sum, the same whichever way
    // the stretch is travelled.
    std::vector<double>& poids = chemin_.poids;
    poids.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const tVct& p = noeuds[k].P;
        poids[k] = p[0] + std::numbers::sqrt2 * p[1] + std::numbers::sqrt3 * p[2];
    }
    return chemin_;
}

} // namespace kestrel::ajustement
