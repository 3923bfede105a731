#pragma once
// Paths that keep the machine's minimum radius where the curve cannot be
// followed with it.
//
// The fit's breakpoints lie on the curve with its tangents. Where the curve
// turns back within less than twice the minimum radius (a hairpin, the
// tight end of a spiral) while its arcs may each sweep only so far, no chain
// through such breakpoints keeps the radius, however wide the tolerance: a
// chain that does must leave the curve, as a car with that turning circle
// takes a narrow U-turn, by swinging out first. These are those paths, and a
// bound of how far one strays from the curve, to choose the closest.

#include "geometry/fctTolerance.h"
#include "geometry/tVct.h"

#include <array>
#include <limits>
#include <vector>

namespace kestrel::ajustement {

// The paths from (P0, T0) to (P1, T1) (unit tangents) in the plane of the
// four, made of arcs of radius r and lines, each a shortest path for some
// turning order: arc, line, arc (each way round) and three arcs, the middle
// one turning the other way (on either side); from a place back to itself,
// a whole turn either way. `normale` (a unit vector, or zero) gives the
// plane where the four do not: places on one line, or one place. Every arc
// is split into equal arcs sweeping at most balayageMax. Arcs and lines no
// longer than `nulle` are left out; the last element ends at P1 itself.
// None when the four are not in one plane.
std::vector<std::vector<tElemChaine>> cheminsAuRayon(tVct P0, tVct T0, tVct P1, tVct T1,
                                                     tVct normale, double r, double balayageMax,
                                                     double nulle);

// An upper bound of the distance both ways between the curve (cubic pieces,
// coefficients as tSegment::sgCoefSW holds them) and the chain: every
// point of each within that distance of the other. Taken from samples at
// most about `pas` apart along each (at most 4096 per piece or element,
// farther apart where that is too few), plus what can lie between two
// samples.
double ecartBorne(const std::vector<std::array<double, 12>>& courbe,
                  const std::vector<tElemChaine>& chaine, double pas);

// An estimate of the same distance, to rank paths against each other before
// bounding the closest: the farthest of samples about `pas` apart along the
// curve (at most 32 a piece) from the chain, and of the chain's element ends
// and middles from those samples. Stops as soon as it reaches `plafond`.
double ecartEstime(const std::vector<std::array<double, 12>>& courbe,
                   const std::vector<tElemChaine>& chaine, double pas,
                   double plafond = std::numeric_limits<double>::infinity());

} // namespace kestrel::ajustement
