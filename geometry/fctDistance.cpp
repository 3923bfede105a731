/*
 * Measures distances in the x-y plane from a point to segments, arcs and polylines. The arc
 * functions rest on one counter-clockwise angle: BalayageArc turns it into the sweep for the arc's
 * direction, and DistanceArc compares the point's own angle with that sweep to choose between
 * circle and ends. No state is kept between calls.
 */
#include "geometry/fctDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kestrel {

namespace {
constexpr double kDeuxPi = 2 * std::numbers::pi;
}

double DistancePlan(const tVct& a, const tVct& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

double DistanceSegment(const tVct& p, const tVct& a, const tVct& b) {
    const double ux = b[0] - a[0], uy = b[1] - a[1];
    const double l2 = ux * ux + uy * uy;
    // Coincident ends would make the projection below divide zero by zero.
    if (l2 == 0) {
        return DistancePlan(p, a);
    }
    // Clamping keeps the foot on the segment: from (0,0) to (4,0), p = (6,0) gives 1.5, cut to 1,
    // hence distance 2.
    const double t = std::clamp(((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / l2, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * ux, p[1] - a[1] - t * uy);
}

double AngleDirect(double ux, double uy, double vx, double vy) {
    // The cross and dot products share the factor |u||v|, so neither vector needs unit length.
    double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (a < 0) {
        a += kDeuxPi;
    }
    return a;
}

double BalayageArc(const tVct& centre, const tVct& debut, const tVct& fin, int sens) {
    const double a = AngleDirect(debut[0] - centre[0], debut[1] - centre[1], fin[0] - centre[0],
                                 fin[1] - centre[1]);
    if (a == 0) {
        return kDeuxPi;
    }
    return sens > 0 ? a : kDeuxPi - a;
}

tVct PointSurArc(const tVct& centre, const tVct& debut, int sens, double angle) {
    const double r = DistancePlan(debut, centre);
    const double a0 = std::atan2(debut[1] - centre[1], debut[0] - centre[0]);
    const double a = a0 + (sens > 0 ? angle : -angle);
    return {centre[0] + r * std::cos(a), centre[1] + r * std::sin(a), centre[2]};
}

double DistanceArc(const tVct& p, const tVct& centre, const tVct& debut, const tVct& fin,
                   int sens) {
    const double r = DistancePlan(debut, centre);
    const double vx = p[0] - centre[0], vy = p[1] - centre[1];
    // The centre faces no direction; either end then gives the radius.
    if (vx != 0 || vy != 0) {
        double a = AngleDirect(debut[0] - centre[0], debut[1] - centre[1], vx, vy);
        // A point facing the start stays at angle 0; 2 pi would put it past the sweep of a partial
        // arc.
        if (sens < 0 && a != 0) {
            a = kDeuxPi - a;
        }
        if (a <= BalayageArc(centre, debut, fin, sens)) {
            return std::abs(std::hypot(vx, vy) - r);
        }
    }
    return std::min(DistancePlan(p, debut), DistancePlan(p, fin));
}

double DistancePolyligne(const tVct& p, const std::vector<tVct>& points) {
    if (points.size() == 1) {
        return DistancePlan(p, points[0]);
    }
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        d = std::min(d, DistanceSegment(p, points[i], points[i + 1]));
    }
    return d;
}

} // namespace kestrel
