#pragma once
// Distances and arc positions in the x-y plane of a sketch, for measuring how
// far a created chain lies from its source curve (z is carried, not used).
// Arcs are given as the CAD system holds them: centre, start, end and a
// direction (+1 counter-clockwise, -1 clockwise about z); an arc whose start
// is its end is a whole circle.
//
// These measure; they are not part of the conversion's pinned arithmetic.

#include "geometry/tVct.h"

#include <vector>

namespace kestrel {

// Distance between two points, in the plane.
double DistancePlan(const tVct& a, const tVct& b);

// Distance from p to the segment [a, b].
double DistanceSegment(const tVct& p, const tVct& a, const tVct& b);

// Angle from u to v counter-clockwise, in [0, 2 pi).
double AngleDirect(double ux, double uy, double vx, double vy);

// Angle swept by the arc from its start to its end in its direction, in
// (0, 2 pi].
double BalayageArc(const tVct& centre, const tVct& debut, const tVct& fin, int sens);

// The point of the arc `angle` radians from its start, in its direction.
tVct PointSurArc(const tVct& centre, const tVct& debut, int sens, double angle);

// Distance from p to the arc (its circle where p faces the arc, else the
// nearer end).
double DistanceArc(const tVct& p, const tVct& centre, const tVct& debut, const tVct& fin, int sens);

// Distance from p to a polyline (to its one point when it has only one);
// infinity for an empty one.
double DistancePolyligne(const tVct& p, const std::vector<tVct>& points);

} // namespace kestrel
