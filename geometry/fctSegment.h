#pragma once
// One cubic polynomial piece of a spline, with its sampling marks, and the
// arithmetic that evaluates it. The spline entity owns a list of pieces and
// forwards its ptOnSegment / ptTangte / ptRayon methods here.

#include "geometry/tVct.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrel {

// One sampling mark of a piece.
struct tBalise {
    tVct blsCoord{};                     // P(t) at the mark
    tVct blsTngte{};                     // unit tangent at the mark
    std::array<double, 2> blsRay{};      // radii of curvature (ratio decoding only)
    std::array<double, 2> blsAbscCurv{}; // parameter values of the mark
    std::array<double, 4> blsCoef{};     // kept for layout compatibility; unused
};

// P(t) = A0 + A1 t + A2 t^2 + A3 t^3 over t in [0, 1]; sgCoefSW holds
// x, y, z of A0, then of A1, A2 and A3, as the CAD system delivers them.
class tSegment {
  public:
    std::array<double, 12> sgCoefSW{};
    double sgLg = 0.0;
    std::vector<tBalise> sgBalise;
    std::int32_t maxBalise = 0;
};

// Horner evaluation of the point at t (any t: outside [0, 1] it extrapolates).
tVct ptOnSegment(const tSegment& sg, double t);
// Unit tangent P'(t)/|P'(t)|; ErreurCalcul where the derivative vanishes.
tVct ptTangte(const tSegment& sg, double t);
// The tangent of a sampling mark: ptTangte, except at an end of the piece
// (t = 0 or t = 1) where the derivative vanishes (a cusp, or a Bezier handle
// lying on its anchor): there the one-sided limit from inside the piece, the
// direction of the first higher derivative that does not vanish. Raises
// ErreurCalcul where even that is undefined (a piece reduced to a point).
tVct ptTangteBalise(const tSegment& sg, double t);

// A piece reduced to a point: no linear, quadratic or cubic term.
bool pieceDegeneree(const tSegment& sg);

// Radius of curvature |P'|^3 / |P' x P''|; ErreurCalcul on a straight stretch,
// an inflection or a vanishing derivative.
double ptRayon(const tSegment& sg, double t);

} // namespace kestrel
