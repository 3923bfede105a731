#pragma once
// The preview's created elements as geometry: their sweep, their points, the
// distance from a point to them, and boxes that bound them. Shared by the
// gathering (the deviation along the splines) and the SVG writing.

#include "app/Apercu.h"
#include "geometry/fctDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kestrel::apercu {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDeuxPi = 2 * kPi;
// Fineness of drawn circles and ellipses: one point per degree of turn.
inline constexpr double kPasAngle = kPi / 180;

inline double dist(const tVct& a, const tVct& b) {
    return DistancePlan(a, b);
}

// Swept angle of an arc from its start to its end in its direction; a
// closed arc is a whole circle.
inline double balayage(const tElemApercu& e) {
    return BalayageArc(e.centre, e.debut, e.fin, e.sens);
}

inline tVct pointArc(const tElemApercu& e, double angle) {
    return PointSurArc(e.centre, e.debut, e.sens, angle);
}

inline double distElement(const tVct& p, const tElemApercu& e) {
    switch (e.genre) {
    case tElemApercu::Ligne:
        return DistanceSegment(p, e.debut, e.fin);
    case tElemApercu::Arc:
        return DistanceArc(p, e.centre, e.debut, e.fin, e.sens);
    case tElemApercu::Autre:
        return DistancePolyligne(p, e.trace);
    }
    return 0;
}

// The points of an arc, one per degree of turn (at least eight intervals).
std::vector<tVct> tracerArc(const tElemApercu& e);

struct Boite {
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    void ajouter(const tVct& p) {
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    bool vide() const { return !(xmin <= xmax); }
    // A lower bound of the distance from p to anything in the box.
    double distance(const tVct& p) const {
        const double dx = std::max({xmin - p[0], 0.0, p[0] - xmax});
        const double dy = std::max({ymin - p[1], 0.0, p[1] - ymax});
        return std::hypot(dx, dy);
    }
};

// A box holding an element: its ends' box widened by the arc's sagitta (an
// arc of at most half a turn stays within it of its chord), or the whole
// circle's box for a longer arc.
Boite boiteElement(const tElemApercu& e);

} // namespace kestrel::apercu
