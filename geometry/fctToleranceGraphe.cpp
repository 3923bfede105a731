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
// The most bi-arcs per candidate certified for the chains of fewest elements
// before the scan takes over (see GrapheCandidats::parMinorant).
constexpr std::size_t kCertificatsParCandidat = 32;
// Where a probe that bounds the elements of the chains from below tries a
// bi-arc, besides halfway (see GrapheCandidats::parMinorant), as fractions
// of its span.
constexpr double kSondesMinorant[] = {0.25, 0.75};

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

Arete GrapheCandidats::evaluer(const Noeud& a, const Noeud& b, bool sonder) {
    ++evaluations_;
    certifications_ += sonder ? 0 : 1;
    Arete ar;
    Elements els;
    // Probing, a bi-arc of one element is possible only where the chord
    // leaves along both tangents, whatever the ratio of its tangents.
    auto droit = [&] {
        Element ligne;
        return elementDepuis(ligne, a.P, a.T, b.P) && ligne.e.elmType == 2 &&
               angleEntre(ligne.u, b.T) < kBalayageDroit;
    };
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
        if (sonder) {
            // More probes: the nearest point of the bi-arc within the
            // tolerance of every one, as any certificate requires.
            for (double f : kSondesMinorant) {
                if (certificateur_.distanceAuPlusPres(partA(a, b, f), els) > tau_) {
                    return;
                }
            }
            ar.nbElem = std::min({ar.valide ? ar.nbElem : 2, int(els.size()), droit() ? 1 : 2});
            ar.valide = true;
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
    const std::size_t k = p.index(i, j);
    Arete& ar = p.aretes[k];
    if (p.etats[k] != Passe::kEvaluee) {
        const Arete* avant = evalueeAvant(i, j);
        if (avant != nullptr) {
            ar = *avant;
        } else {
            ar = evaluer(p.noeuds[i], p.noeuds[j]);
            ar.connue = true;
        }
        p.etats[k] = Passe::kEvaluee;
    }
    return ar;
}

const Arete* GrapheCandidats::evalueeAvant(std::size_t i, std::size_t j) const {
    const std::size_t pi = cour_.indicePrec[i], pj = cour_.indicePrec[j];
    const Passe& q = prec_;
    if (pi != npos && pj != npos && pj > pi && pj - pi <= q.largeur) {
        return q.evaluee(pi, pj);
    }
    return nullptr;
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
    cour_.etats.assign(n * largeur, Passe::kInconnue);
    if (cour_.aretes.size() < n * largeur) {
        cour_.aretes.resize(n * largeur);
    }
    for (std::size_t k = 1; k < n; ++k) {
        cour_.aretes[(k - 1) * largeur] = voisins_[k]; // already evaluated
        cour_.etats[(k - 1) * largeur] = Passe::kEvaluee;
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

namespace {

// When the bi-arc spanning kPorteeMax candidates still fits: longer ones, by
// doubling steps up to `reste` candidates, then halving the gap between the
// longest that fits and the shortest that does not. `tenter(k)` tries the
// bi-arc spanning k candidates.
template <class Tenter> void auLoin(std::size_t reste, const Tenter& tenter) {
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
}

Successeur successeur(std::size_t j, const Arete& ar) {
    return Successeur{j,           ar.nbCourts,  ar.nbElem, ar.ecart, ar.plusCourt,
                      ar.nbSerres, ar.plusSerre, ar.nbPlats};
}

} // namespace

template <class Essai, class Garder>
bool GrapheCandidats::balayerApres(std::size_t i, int echecsMax, bool auLoinPermis,
                                   const Essai& essai, const Garder& garder) {
    const std::vector<Noeud>& noeuds = cour_.noeuds;
    const std::size_t n = noeuds.size();
    auto u = [&](std::size_t k) { return noeuds[k].piece + noeuds[k].t; };
    int echecs = 0;
    double premierEchec = 0.0;
    std::size_t j = i + 1;
    for (; j < n && j <= i + kPorteeMax &&
           !(echecs >= echecsMax && u(j - 1) - premierEchec >= kEcartEchecs);
         ++j) {
        if (essai(i, j)) {
            garder(j);
            echecs = 0;
        } else {
            premierEchec = echecs == 0 ? u(j) : premierEchec;
            ++echecs;
        }
    }
    if (j == i + kPorteeMax + 1 && j < n && echecs == 0) {
        if (!auLoinPermis) {
            return false;
        }
        auLoin(n - 1 - i, [&](std::size_t k) {
            const bool bon = essai(i, i + k);
            if (bon) {
                garder(i + k);
            }
            return bon;
        });
    }
    return true;
}

template <class Essai, class Garder>
bool GrapheCandidats::balayerAvant(std::size_t j, int echecsMax, bool auLoinPermis,
                                   const Essai& essai, const Garder& garder) {
    const std::vector<Noeud>& noeuds = cour_.noeuds;
    auto u = [&](std::size_t k) { return noeuds[k].piece + noeuds[k].t; };
    int echecs = 0;
    double premierEchec = 0.0;
    std::size_t i = j;
    while (!(echecs >= echecsMax && premierEchec - u(i) >= kEcartEchecs) && i-- > 0 &&
           i + kPorteeMax >= j) {
        if (essai(i, j)) {
            garder(i);
            echecs = 0;
        } else {
            premierEchec = echecs == 0 ? u(i) : premierEchec;
            ++echecs;
        }
    }
    if (i + kPorteeMax + 1 == j && i + 1 > 0 && echecs == 0) {
        if (!auLoinPermis) {
            return false;
        }
        auLoin(j, [&](std::size_t k) {
            const bool bon = essai(j - k, j);
            if (bon) {
                garder(j - k);
            }
            return bon;
        });
    }
    return true;
}

int GrapheCandidats::sonde(std::size_t i, std::size_t j) {
    Passe& p = cour_;
    std::int8_t& etat = p.etats[p.index(i, j)];
    if (etat == Passe::kInconnue && evalueeAvant(i, j) == nullptr) {
        const Arete ar = evaluer(p.noeuds[i], p.noeuds[j], true);
        etat = std::int8_t(ar.valide ? ar.nbElem : 0);
    }
    if (etat != Passe::kInconnue && etat != Passe::kEvaluee) {
        return etat;
    }
    const Arete& ar = arete(i, j); // evaluated already, here or by the previous placement
    return ar.valide ? ar.nbElem : 0;
}

void GrapheCandidats::trierParCandidat(std::vector<Possible>& paires, std::vector<Possible>& tampon,
                                       std::vector<std::size_t>& comptes, std::size_t n,
                                       std::size_t Possible::*cle) {
    comptes.assign(n + 1, 0);
    for (const Possible& x : paires) {
        ++comptes[x.*cle + 1];
    }
    for (std::size_t k = 1; k <= n; ++k) {
        comptes[k] += comptes[k - 1];
    }
    tampon.resize(paires.size());
    for (const Possible& x : paires) {
        tampon[comptes[x.*cle]++] = x;
    }
    paires.swap(tampon);
}

bool GrapheCandidats::parMinorant() {
    // Only the count of elements, then the deviation, weighs a chain here:
    // the machine's radii and the minimum length weigh before the count.
    const std::size_t n = cour_.noeuds.size();
    if (lmin_ > 0 || limites_.rayonMin > 0 || limites_.rayonMax > 0 || n > kCandidatsSondes) {
        return false;
    }
    Minorant& m = minorant_;
    // The edges the scans would find fitting, each with the fewest elements
    // it may have, from probes alone: a probe rules a bi-arc out only where
    // its evaluation would, so a scan over probes stops no sooner than one
    // over evaluated edges, and holds every edge that fits. Past kPorteeMax
    // candidates that all pass, where the scan of evaluated edges would go on
    // by doubling steps, every farther candidate is probed.
    std::vector<Possible>& paires = m.paires;
    paires.clear();
    auto lointaine = [&](std::size_t i, std::size_t j) {
        const Arete ar = evaluer(cour_.noeuds[i], cour_.noeuds[j], true);
        if (ar.valide) {
            paires.push_back({i, j, ar.nbElem});
        }
    };
    auto essai = [&](std::size_t i, std::size_t j) { return sonde(i, j) > 0; };
    // The candidates probed toward every later one: backward scans need not
    // probe their edges again.
    std::vector<bool>& jusquauBout = m.jusquauBout;
    jusquauBout.assign(n, false);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!balayerApres(i, kEchecsConsecutifs, false, essai, [&](std::size_t j) {
                paires.push_back({i, j, sonde(i, j)});
            })) {
            jusquauBout[i] = true;
            for (std::size_t j = i + kPorteeMax + 1; j < n; ++j) {
                lointaine(i, j);
            }
        }
    }
    for (std::size_t j = n - 1; j > 0; --j) {
        if (!balayerAvant(j, kEchecsConsecutifs, false, essai, [&](std::size_t i) {
                paires.push_back({i, j, sonde(i, j)});
            })) {
            for (std::size_t i = j - kPorteeMax - 1; i + 1 > 0; --i) {
                if (!jusquauBout[i]) {
                    lointaine(i, j);
                }
            }
        }
    }
    // In the order of their start, then of their end: two counting sorts,
    // the second stable (a comparison sort took a sixth of the fit's time on
    // curves of many candidates).
    trierParCandidat(paires, m.tri, m.comptes, n, &Possible::vers);
    trierParCandidat(paires, m.tri, m.comptes, n, &Possible::de);
    paires.erase(std::unique(paires.begin(), paires.end(),
                             [](const Possible& a, const Possible& b) {
                                 return a.de == b.de && a.vers == b.vers;
                             }),
                 paires.end());
    // The fewest elements that may reach each candidate from the start, and
    // the end from it: bounds from below of what the edges that fit allow.
    constexpr std::size_t infini = std::numeric_limits<std::size_t>::max() / 4;
    m.depuisDebut.assign(n, infini);
    m.jusquALaFin.assign(n, infini);
    m.depuisDebut[0] = 0;
    for (const Possible& x : paires) { // in the order of their start
        m.depuisDebut[x.vers] =
            std::min(m.depuisDebut[x.vers], m.depuisDebut[x.de] + std::size_t(x.minimum));
    }
    m.jusquALaFin[n - 1] = 0;
    for (auto x = paires.rbegin(); x != paires.rend(); ++x) {
        m.jusquALaFin[x->de] =
            std::min(m.jusquALaFin[x->de], std::size_t(x->minimum) + m.jusquALaFin[x->vers]);
    }
    if (m.depuisDebut[n - 1] >= infini) {
        return false;
    }
    // Only the edges of chains of at most `borne` elements are evaluated,
    // from the least the probes allow up, until those that fit give such a
    // chain: every chain of fewest elements is then among them. Where the
    // probes bound loosely (a long stretch of few elements), that could be
    // more bi-arcs than the scan certifies: past a budget, the scan takes
    // over, and reuses what was certified here.
    auto& successeurs = chemin_.successeurs;
    const std::size_t budget = certifications_ + kCertificatsParCandidat * n;
    // Whether a chain of at most `borne` elements may take the edge x of
    // `elements` elements.
    auto admise = [&](const Possible& x, int elements, std::size_t borne) {
        return m.depuisDebut[x.de] + std::size_t(elements) + m.jusquALaFin[x.vers] <= borne;
    };
    auto evaluee = [&](const Possible& x) {
        return x.vers - x.de <= cour_.largeur && cour_.evaluee(x.de, x.vers) != nullptr;
    };
    for (std::size_t borne = m.depuisDebut[n - 1]; borne <= 4 * n; ++borne) {
        const auto aCertifier = std::count_if(paires.begin(), paires.end(), [&](const Possible& x) {
            return admise(x, x.minimum, borne) && !evaluee(x);
        });
        if (certifications_ + std::size_t(aCertifier) > budget) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            successeurs[i].clear();
        }
        for (const Possible& x : paires) {
            if (!admise(x, x.minimum, borne)) {
                continue;
            }
            const Arete& ar = arete(x.de, x.vers);
            if (ar.valide && admise(x, ar.nbElem, borne)) {
                successeurs[x.de].push_back(successeur(x.vers, ar));
            }
        }
        m.compte.assign(n, infini);
        m.compte[0] = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            for (const Successeur& x : successeurs[i]) {
                m.compte[x.vers] = std::min(m.compte[x.vers], m.compte[i] + std::size_t(x.nbElem));
            }
        }
        if (m.compte[n - 1] <= borne) {
            return true;
        }
    }
    return false;
}

void GrapheCandidats::preparerChemin() {
    const std::vector<Noeud>& noeuds = cour_.noeuds;
    const std::size_t n = noeuds.size();
    std::vector<std::vector<Successeur>>& successeurs = chemin_.successeurs;
    if (successeurs.size() < n) {
        successeurs.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        successeurs[i].clear();
    }
    // The tie-break weight: a weighted coordinate sum, the same whichever way
    // the stretch is travelled.
    std::vector<double>& poids = chemin_.poids;
    poids.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const tVct& p = noeuds[k].P;
        poids[k] = p[0] + std::numbers::sqrt2 * p[1] + std::numbers::sqrt3 * p[2];
    }
}

const GrapheChemin& GrapheCandidats::successeurs(bool deuxSeulement) {
    if (deuxSeulement) {
        return chainesDeDeux();
    }
    preparerChemin();
    if (parMinorant()) {
        return chemin_;
    }
    return balayage(false);
}

const GrapheChemin& GrapheCandidats::chainesDeDeux() {
    preparerChemin();
    const std::size_t n = cour_.noeuds.size();
    std::vector<std::vector<Successeur>>& successeurs = chemin_.successeurs;
    // The candidates the scan from the start and the scan to the end reach
    // (balayage(true)), in the order they reach them: all within kPorteeMax,
    // then the doubling steps, which the evaluated edges decide.
    std::vector<std::size_t>& depuisDebut = deux_.depuisDebut;
    std::vector<std::size_t>& versLaFin = deux_.versLaFin;
    depuisDebut.clear();
    versLaFin.clear();
    const std::size_t portee = std::min(kPorteeMax, n - 1);
    for (std::size_t j = 1; j <= portee; ++j) {
        depuisDebut.push_back(j);
        versLaFin.push_back(n - 1 - j);
    }
    if (n - 1 > kPorteeMax) {
        if (arete(0, kPorteeMax).valide) {
            auLoin(n - 1, [&](std::size_t k) {
                depuisDebut.push_back(k);
                return arete(0, k).valide;
            });
        }
        if (arete(n - 1 - kPorteeMax, n - 1).valide) {
            auLoin(n - 1, [&](std::size_t k) {
                versLaFin.push_back(n - 1 - k);
                return arete(n - 1 - k, n - 1).valide;
            });
        }
    }
    // Only the edges of a chain of one or two: the first and the last edge
    // of each candidate both scans reach, probed before they are evaluated.
    std::vector<std::int8_t>& atteint = deux_.atteint;
    atteint.assign(n, 0);
    for (std::size_t i : versLaFin) {
        atteint[i] = 1;
    }
    // An edge longer than kPorteeMax here is a doubling step of one of the
    // scans, evaluated already.
    auto passe = [&](std::size_t i, std::size_t j) {
        return j - i <= cour_.largeur ? sonde(i, j) > 0 : arete(i, j).valide;
    };
    auto chaine = [&](std::size_t k) {
        return passe(0, k) && passe(k, n - 1) && arete(0, k).valide && arete(k, n - 1).valide;
    };
    bool direct = false;
    for (std::size_t j : depuisDebut) {
        if (j == n - 1) {
            if (arete(0, j).valide) {
                successeurs[0].push_back(successeur(j, arete(0, j)));
                direct = true;
            }
        } else if (atteint[j] != 0 && chaine(j)) {
            successeurs[0].push_back(successeur(j, arete(0, j)));
            atteint[j] = 2; // its edge to the end is kept below
        }
    }
    for (std::size_t i : versLaFin) {
        if (i == 0) {
            if (!direct && arete(0, n - 1).valide) {
                successeurs[0].push_back(successeur(n - 1, arete(0, n - 1)));
                direct = true;
            }
        } else if (atteint[i] == 2) {
            successeurs[i].push_back(successeur(n - 1, arete(i, n - 1)));
            atteint[i] = 1;
        }
    }
    return chemin_;
}

const GrapheChemin& GrapheCandidats::balayage(bool deuxSeulement) {
    preparerChemin();
    const std::size_t n = cour_.noeuds.size();
    std::vector<std::vector<Successeur>>& successeurs = chemin_.successeurs;
    auto essai = [&](std::size_t i, std::size_t j) { return arete(i, j).valide; };
    // Scanning both ways makes the edge set the same for the spline and for
    // its reverse. Looking only for a chain of two, the few bi-arcs from the
    // start and to the end are all tried: a run of failures may hide one
    // that fits.
    const int echecsMax = deuxSeulement ? std::numeric_limits<int>::max() : kEchecsConsecutifs;
    for (std::size_t i = 0; i + 1 < (deuxSeulement ? 2 : n); ++i) {
        balayerApres(i, echecsMax, true, essai,
                     [&](std::size_t j) { successeurs[i].push_back(successeur(j, arete(i, j))); });
    }
    for (std::size_t j = n - 1; j > (deuxSeulement ? n - 2 : 0); --j) {
        balayerAvant(j, echecsMax, true, essai, [&](std::size_t i) {
            auto& s = successeurs[i];
            if (std::find_if(s.begin(), s.end(),
                             [j](const Successeur& x) { return x.vers == j; }) == s.end()) {
                s.push_back(successeur(j, arete(i, j)));
            }
        });
    }
    return chemin_;
}

} // namespace kestrel::ajustement
