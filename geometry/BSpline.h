#pragma once
// B-splines turned into the polynomial pieces the CAD interface hands out
// (twelve doubles per piece, t in [0, 1]).
//
// - Non-rational, degree 1 to 3, any knot vector (clamped, unclamped, with
//   multiple knots): exact. Each knot span's Bezier points are blossoms of the
//   span's control points; the Bernstein form is then rewritten in the power
//   basis, padded to a cubic.
// - Rational, or degree above 3: approximated by cubic Hermite pieces that
//   match position and first derivative at their ends, each span bisected
//   until the deviation, sampled at 32 points per piece, is below the given
//   tolerance.
// - Fit points only: the C2 cubic interpolating the points, parametrised by
//   chord length, with the given end tangents (else natural ends).

#include "geometry/tVct.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::geometrie {

// The deviation allowed where a curve must be approximated (rational splines,
// degree above 3), relative to the curve's extent: far below the precision
// of any drawing.
inline constexpr double kToleranceApproximation = 1e-7;

struct DefinitionBSpline {
    int degre = 3;
    std::vector<tVct> poles;
    std::vector<double> poids; // empty or one per pole
    std::vector<double> noeuds;
};

// Raises std::invalid_argument, naming the fault, for an inconsistent
// definition. `tolerance` bounds the deviation of the approximated cases.
std::vector<double> PiecesDepuisBSpline(const DefinitionBSpline& def, double tolerance);

// Exact case only (kept for builders and tests): clamped or not, degree 1-3.
std::vector<double> PiecesDepuisBSpline(int degre, const std::vector<tVct>& poles,
                                        const std::vector<double>& noeuds);

// Whether PiecesDepuisBSpline reproduces `def` exactly.
bool ConversionExacte(const DefinitionBSpline& def);

// Polynomial pieces given in the power basis over t in [0, 1], constant term
// first: `ordre` (degree + 1) coefficient vectors of `dimension` values per
// piece. Dimensions 1 to 3 are x[, y[, z]]; dimension 4 is homogeneous,
// (x, y, z, w), the point being (sum of a_k t^k) / (sum of w_k t^k). Cubic
// and lower non-rational pieces, and rational ones whose weight is constant,
// come out exactly, padded with zero terms; others are approximated like a
// rational B-spline, within `toleranceRelative` of the size of their control
// polygon. Raises std::invalid_argument, naming the fault, for data that is
// not consistent or whose weight is not positive over the piece.
std::vector<double> PiecesDepuisPolynomes(int ordre, int dimension,
                                          const std::vector<double>& valeurs,
                                          double toleranceRelative);

std::vector<double> PiecesInterpolantes(const std::vector<tVct>& points, const tVct* tangenteDebut,
                                        const tVct* tangenteFin);

} // namespace kestrel::geometrie
