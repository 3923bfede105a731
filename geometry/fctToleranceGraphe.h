#pragma once
// The candidate breakpoints of one tangent-continuous stretch of a spline and
// the certified bi-arcs between them. Edges are evaluated when first asked
// for and kept; a second, denser placement of the same stretch reuses the
// edges of the first between the candidates both share.

#include "geometry/fctSegment.h"
#include "geometry/fctTolerance.h"
#include "geometry/fctToleranceCertificat.h"
#include "geometry/fctToleranceChemin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace kestrel::ajustement {

// Two pieces whose ends lie further apart than this fraction of the size of
// the spline do not touch: the chain restarts at the next piece, as the curve
// does. Lengths below it are taken as nothing.
inline constexpr double kEcartJointRelatif = 1e-9;
// Two pieces whose tangents at their common point differ by more than this
// angle (radians) meet at a corner, which the chain keeps. Splines whose
// control points were written with six significant digits are tangent-
// continuous only to about 1e-6 rad at their joints; those joints are spanned.
// No line the fit makes leaves a sharper corner (see angleLigne).
inline constexpr double kAngleCoin = 1e-5;
// Scans over the candidates that follow (or precede) one go one by one over
// at most this many, then by doubling steps (see GrapheCandidats::successeurs).
inline constexpr std::size_t kPorteeMax = 64;
// The most candidates whose edges are probed before the few a chain of fewest
// elements may take are evaluated (see GrapheCandidats::parMinorant): past
// kPorteeMax, every pair may be probed.
inline constexpr std::size_t kCandidatsSondes = 1024;
// Radii an arc-line-arc path is tried with: the largest radius, then each
// half of the one before.
inline constexpr int kRayonsArcLigneArc = 6;

// A stretch of the spline without corner: pieces [premiere, derniere] of the
// list of pieces.
struct Troncon {
    int premiere = 0;
    int derniere = 0;
};

// A candidate breakpoint: its place, point and unit tangent.
struct Noeud : Lieu {
    tVct P{};
    tVct T{};
};

// The candidate at (piece, t) of the stretch `tr`. At a joint inside the
// stretch (t = 0 past its first piece) the tangent is the mean of both
// pieces' tangents.
Noeud candidat(const std::vector<tSegment>& pieces, const Troncon& tr, int piece, double t);

// The bi-arc between two candidates, as the fit keeps it.
struct Arete {
    bool connue = false; // evaluated already
    bool valide = false; // a bi-arc certified within the tolerance
    double ecart = 0.0;  // its certified deviation
    double rho = 1.0;    // the ratio of its tangent lengths
    int nbElem = 0;
    int nbCourts = 0; // elements shorter than the minimum length
    // The length of the shortest of those (infinite when there is none).
    double plusCourt = std::numeric_limits<double>::infinity();
    int nbSerres = 0; // arcs of a radius below the minimum radius or above the largest
    int nbPlats = 0;  // those above the largest
    // The smallest radius of those (infinite when there is none).
    double plusSerre = std::numeric_limits<double>::infinity();
    // Arc, line, arc (see arcLigneArc) rather than a bi-arc: where the
    // bi-arcs are flatter than the largest radius.
    bool arcLigneArc = false;
    // One line (see ligneDroite): where even those fail.
    bool ligne = false;
    double rayonTrois = 0.0; // the radius of its arcs
};

class GrapheCandidats {
  public:
    // `tau`: the tolerance; `lmin`: the minimum length of an element;
    // `echelle`: the size of the spline; `limites`: what the machine can
    // bend and cut. No arc sweeps more than the largest angle; an arc below
    // the minimum radius is counted, like an element below the minimum
    // length, so that the chain has as few as the curve forces.
    GrapheCandidats(const std::vector<tSegment>& pieces, double tau, double lmin, double echelle,
                    const tLimitesArcs& limites = {})
        : pieces_(pieces), certificateur_(pieces, echelle), tau_(tau), lmin_(lmin),
          longueurNulle_(kEcartJointRelatif * echelle), limites_(limites),
          angleLigne_(angleLigne(echelle, limites.rayonMax)) {}

    // Starts the stretch `tr`: nothing of the previous stretch is reused.
    void commencer(const Troncon& tr);
    // The candidate breakpoints of the stretch, `candidats[p]` on its p-th
    // piece (none on a piece given 0, but always one at the start of the
    // first): a grid, halved where two neighbours cannot be
    // joined within the tolerance. The edges between neighbours are then
    // known, the others not yet. Raises ErreurCalcul when the tolerance is
    // out of reach of double precision. With `diviser` false, two neighbours
    // that cannot be joined are not halved: false is returned instead, and
    // the placement must be made again.
    bool placerNoeuds(const std::vector<int>& candidats, bool diviser = true);
    // Swaps the current placement and the previous one. Before a second
    // placement, keeps the first for its edges to be reused.
    void echangerPasses() { std::swap(cour_, prec_); }

    const std::vector<Noeud>& noeuds() const { return cour_.noeuds; }
    // The edge from candidate i to candidate j > i, evaluated on first use.
    // The reference stays valid until the next call.
    const Arete& arete(std::size_t i, std::size_t j);
    // Whether the bi-arc from the first candidate to the last is the chain:
    // it fits, has no element too short, and no chain of two lines could
    // match its count.
    bool directSuffit();
    // The edges that fit, as the search for a chain needs them. Where only
    // the count of elements and the deviation weigh a chain (no machine
    // radius, no minimum length), only those that may lie on a chain of
    // fewest elements (see parMinorant): every chain of fewest elements of
    // the scan below is among them, and they may give fewer elements, or a
    // smaller deviation, through edges past where the scan stops. Elsewhere,
    // the edges of the scan.
    const GrapheChemin& successeurs(bool deuxSeulement);
    // The scan: each candidate's edges toward the candidates after it, and
    // toward those before it, until a few in a row fail; past kPorteeMax
    // that all fit, longer ones by doubling steps, then halving the gap
    // between the longest that fits and the shortest that does not. With
    // `deuxSeulement`, only the edges leaving the first candidate and those
    // reaching the last, each scanned without stopping at failures.
    const GrapheChemin& balayage(bool deuxSeulement);
    // The edges of the chains of one or two bi-arcs that balayage(true)
    // gives, without evaluating the edges no such chain takes.
    const GrapheChemin& chainesDeDeux();

    // The elements of the edge `ar` from a to b, as evaluated.
    bool elements(const Noeud& a, const Noeud& b, const Arete& ar, Elements& els) const;

    // Bi-arcs evaluated (certified or not, or only probed) since the graph
    // was built, and of those, the ones evaluated to be certified.
    std::size_t evaluations() const { return evaluations_; }
    std::size_t certifications() const { return certifications_; }

  private:
    // One placement of the candidates with its edges.
    struct Passe {
        std::vector<Noeud> noeuds;
        // Edges from candidate i to i + 1 .. i + largeur, largeur per i; the
        // longer ones found by the doubling scan, per i.
        std::size_t largeur = 0;
        // Per edge from i to j within largeur (at index(i, j)), what is
        // known of it: kInconnue, what its probe gave (see sonde), or
        // kEvaluee, when it is in `aretes`. Only `etats` is cleared from one
        // placement to the next.
        std::vector<std::int8_t> etats;
        std::vector<Arete> aretes;
        std::vector<std::vector<std::pair<std::size_t, Arete>>> lointaines;
        // Per candidate, its index in the previous placement, or npos.
        std::vector<std::size_t> indicePrec;

        static constexpr std::int8_t kInconnue = -1, kEvaluee = 100;
        std::size_t index(std::size_t i, std::size_t j) const { return i * largeur + (j - i - 1); }
        // The edge from i to j (j - i <= largeur) when evaluated, or null.
        const Arete* evaluee(std::size_t i, std::size_t j) const {
            const std::size_t k = index(i, j);
            return etats[k] == kEvaluee ? &aretes[k] : nullptr;
        }
    };
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

    // Sizes the lists of edges for the current candidates, empty, with
    // their weights.
    void preparerChemin();
    // With `sonder`, the bi-arc is not certified: valide says that it passes
    // the probes (halfway, and at a quarter and three quarters of its span),
    // nbElem the fewest elements it may have.
    Arete evaluer(const Noeud& a, const Noeud& b, bool sonder = false);
    // The scan from candidate i toward the later ones (balayerApres), or
    // toward candidate j from the earlier ones (balayerAvant): one by one
    // until `echecsMax` edges fail `essai(i, j)` in a row over half a piece,
    // then, past kPorteeMax that all pass, by doubling steps (false instead
    // when `auLoinPermis` is false). Each edge that passes goes to
    // `garder(other candidate)`.
    template <class Essai, class Garder>
    bool balayerApres(std::size_t i, int echecsMax, bool auLoinPermis, const Essai& essai,
                      const Garder& garder);
    template <class Essai, class Garder>
    bool balayerAvant(std::size_t j, int echecsMax, bool auLoinPermis, const Essai& essai,
                      const Garder& garder);
    // The fewest elements the edge from i to j (j - i <= largeur) may have
    // if it fits, from its probes alone (0: it does not fit); exact where the
    // edge is evaluated already.
    int sonde(std::size_t i, std::size_t j);
    // The edge from i to j as the previous placement evaluated it, or null.
    const Arete* evalueeAvant(std::size_t i, std::size_t j) const;
    // The edges of the chains of fewest elements, without evaluating the
    // others, where only the count and the deviation weigh a chain (no
    // machine radius, no minimum length): probes bound from below the
    // elements each candidate needs from either end, and only the edges
    // those bounds leave on a chain of fewest elements are evaluated. False
    // (every edge to be scanned) with limits, past kCandidatsSondes
    // candidates, or where no chain reaches the end.
    bool parMinorant();
    // The certified deviation of an arc-line-arc path of three elements, or
    // -1 (see Certificateur::certifier).
    double certifierTrois(const Noeud& a, const Noeud& b, const Elements& els) const;
    // The radius of the arcs of an arc-line-arc path: the largest radius,
    // less what its arcs, rebuilt from their ends, may gain by rounding (the
    // chord of an arc of a few ten-thousandths of a turn is rounded to a
    // part in 1e16 of the coordinates, its radius to a part in 1e9).
    double rayonArcLigneArc() const { return limites_.rayonMax * (1 - 1e-6); }
    // Whether some candidate might join both ends of the stretch by a line
    // each (a bi-arc of one element, whatever its deviation).
    bool deuxLignes() const;
    // How far a line may turn from the breakpoints' tangents where neither a
    // bi-arc nor an arc-line-arc path keeps the largest radius R: the least
    // turn arcs of radius R can carry in double precision. Rebuilt from its
    // ends, an arc turning by a is R a long, and its end tangent is off by
    // the rounding of coordinates of the size of the spline over that
    // length, which must stay within half the angle below which an element
    // is straight: a > 2 rounding / (R kBalayageDroit). Below that turn, a
    // line's corners are no sharper than such arcs' would be (and the line
    // is allowed at least that straightness angle). Never a corner the fit
    // would keep as one, even between two such lines: far from the origin
    // (coordinates of 1e6 and R = 100 give 6e-3 rad) shorter lines, or
    // flatter arcs kept and said, take their place.
    static double angleLigne(double echelle, double rayonMax) {
        if (!(rayonMax > 0)) {
            return kBalayageDroit;
        }
        const double arrondi = 2 * std::numeric_limits<double>::epsilon() * echelle;
        return std::clamp(arrondi / (rayonMax * kBalayageDroit), kBalayageDroit, kAngleCoin / 2);
    }

    const std::vector<tSegment>& pieces_;
    Certificateur certificateur_;
    double tau_, lmin_, longueurNulle_;
    tLimitesArcs limites_;
    double angleLigne_;
    Troncon tr_{};
    Passe cour_, prec_;
    std::size_t evaluations_ = 0, certifications_ = 0;
    // Kept from one stretch to the next with their capacity: a drawing has
    // thousands of stretches.
    std::vector<Arete> voisins_; // edge k - 1 -> k, found while placing the candidates
    std::vector<Noeud> grille_, pile_;
    GrapheChemin chemin_;
    // An edge that may fit, and the fewest elements it may have.
    struct Possible {
        std::size_t de = 0, vers = 0;
        int minimum = 0;
    };
    // What parMinorant works with, kept with its capacity.
    struct Minorant {
        std::vector<Possible> paires; // the edges that may fit
        std::vector<Possible> tri;    // room for sorting them
        std::vector<std::size_t> comptes;
        std::vector<bool> jusquauBout; // candidates probed toward every later one
        std::vector<std::size_t> depuisDebut, jusquALaFin, compte;
    };
    Minorant minorant_;
    // What chainesDeDeux works with, kept with its capacity.
    struct Deux {
        std::vector<std::size_t> depuisDebut, versLaFin; // candidates reached
        std::vector<std::int8_t> atteint;
    };
    Deux deux_;
    // Sorts the edges by one of their candidates (below n), stably.
    static void trierParCandidat(std::vector<Possible>& paires, std::vector<Possible>& tampon,
                                 std::vector<std::size_t>& comptes, std::size_t n,
                                 std::size_t Possible::*cle);
};

} // namespace kestrel::ajustement
