#pragma once
// Conversion of a whole spline into a G1 chain of arcs and lines that stays
// within a stated tolerance of the curve, with as few elements as the
// candidate breakpoints allow.
//
// The fixed-count conversion (NbBiArcs bi-arcs per piece) is untouched by
// this module: it is used only when the user gives a tolerance.
//
// How the deviation is certified. For one bi-arc between two breakpoints the
// curve is sampled at parameters t_k and each sample C(t_k) is paired with a
// point b_k of the bi-arc (its radial projection on the element it faces; the
// bi-arc's junction is paired with the curve point facing it). Between two
// neighbouring pairs, every curve point lies within M2 h^2 / 8 of the chord
// C(t_k) C(t_k+1) (M2 = largest |C''| on the interval, exact because C'' is
// affine), every bi-arc point within the sagitta of the chord b_k b_k+1, and
// the two chords are within max(|C_k - b_k|, |C_k+1 - b_k+1|) of each other
// point for point. The sum bounds the distance both ways (curve to chain and
// chain to curve). Intervals whose bound exceeds the tolerance are halved;
// nothing is estimated from samples alone.

#include "geometry/tVct.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrel {

// One element of a fitted chain, in the direction of travel of the spline.
struct tElemChaine {
    std::int32_t elmType = 0; // 1 = arc, 2 = line
    tVct elmDebut{};          // start point
    tVct elmFin{};            // end point
    tVct elmCtre{};           // centre of the arc (the midpoint for a line)
    double elmRay = 0.0;      // radius of the arc, 0 for a line
    double elmBalayage = 0.0; // angle swept by the arc (radians, > 0), 0 for a line
    double elmLongueur = 0.0; // length along the element
    tVct elmTngDebut{};       // unit tangent at the start, in the direction of travel
    tVct elmTngFin{};         // unit tangent at the end, in the direction of travel
};

// What the machine that bends or cuts the elements can do, each limit
// optional (0: none). The fit keeps them inside its search for the fewest
// elements, not by mending its chain afterwards:
// - no arc sweeps more than angleMax: a bi-arc with such an arc is no
//   candidate, and shorter ones always exist;
// - no arc is below rayonMin: the search counts such arcs, like elements
//   below the minimum length, and keeps the fewest, as wide as the curve
//   allows within the tolerance. The breakpoints keep the curve's own
//   tangents, so only a bend tighter than the limit over more than the
//   tolerance absorbs forces them; the chain says where (pointSerre), and
//   the curve around them is fitted again within the smallest wider
//   tolerance that keeps the radius (found by doubling, then halving the
//   gap), the rest of the chain unchanged: the largest certified deviation
//   of those places is ecartRayonMin. Where the curve turns back tighter
//   than that allows (no chain through its own tangents keeps the radius),
//   a path of arcs of the radius leaves it and joins it again
//   (fctToleranceBoucle.h). Only where no such path exists (a place out of
//   one plane) do arcs below the radius stay, counted (nbSousRayonMin).
// - no arc is flatter than rayonMax: where the curve is flatter, a line
//   takes its place, joined to its neighbours by arcs of that radius, so
//   that the chain stays tangent-continuous and within the tolerance; where
//   it turns by less than arcs of that radius can carry in double
//   precision, a line alone. Such a path lies in one plane: a curve out of
//   the plane of its tangents may keep flatter arcs, counted
//   (nbSurRayonMax) and said.
struct tLimitesArcs {
    double rayonMin = 0.0; // no arc of a smaller radius
    double angleMax = 0.0; // no arc sweeping more (radians)
    double rayonMax = 0.0; // no arc of a larger radius
};

// The chain of one spline.
struct tChaineArcs {
    std::vector<tElemChaine> elements;
    // Indexes of the elements that start a new tangent-continuous stretch:
    // always 0 (when there are elements), then one per corner of the spline.
    std::vector<std::size_t> debutsTroncons;
    double ecartMax = 0.0;    // largest certified distance between curve and chain
    double plusCourt = 0.0;   // length of the shortest element
    std::size_t nbCourts = 0; // elements shorter than the minimum length asked for
    // Arcs below the minimum radius, which only a curve bending tighter
    // forces where no wider tolerance helps, and the smallest of their radii
    // (0 when there is none); the curve's tightest bend in the stretches
    // whose fit within the tolerance held such arcs, at pointSerre, of
    // radius rayonSerre.
    std::size_t nbSousRayonMin = 0;
    double rayonMinChaine = 0.0;
    std::size_t nbSurRayonMax = 0; // arcs flatter than the largest radius
    tVct pointSerre{};
    double rayonSerre = 0.0;
    // Places fitted again within a wider tolerance to keep the minimum
    // radius, and the largest certified deviation among them (0: none).
    std::size_t nbTronconsRayonMin = 0;
    double ecartRayonMin = 0.0;
};

// Fits one spline given as its cubic pieces (12 coefficients each, in the
// order of tSegment::sgCoefSW). `tolerance` > 0 bounds the two-sided distance
// between curve and chain; `longueurMin` >= 0 is the shortest element wanted
// (0: no minimum). Where the curve cannot be followed within the tolerance
// without a shorter element, the chain keeps it and counts it in nbCourts.
// Pieces reduced to a point are skipped. Raises ErreurCalcul on a
// floating-point fault, when the tolerance is too fine to be certified in
// double precision for the size of the curve.
// `limites`: what the machine can bend and cut (see tLimitesArcs).
// `candidatsParPiece`: the breakpoints first offered per piece (more gives
// chains as short or shorter, for more time).
tChaineArcs AjusterSpline(const std::vector<std::array<double, 12>>& pieces, double tolerance,
                          double longueurMin, const tLimitesArcs& limites = {},
                          int candidatsParPiece = 4);

// For comparisons: the largest certified deviation of the fixed count's chain
// of nb equal-tangent bi-arcs per piece between equally spaced marks (the
// bi-arcs of BiArc, rebuilt without its absolute thresholds of degeneracy).
double EcartNombreFixe(const std::vector<std::array<double, 12>>& pieces, int nb);

} // namespace kestrel
