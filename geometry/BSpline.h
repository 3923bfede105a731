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

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::geometrie {

using P3 = std::array<double, 3>;

struct DefinitionBSpline {
    int degre = 3;
    std::vector<P3> poles;
    std::vector<double> poids; // empty or one per pole
    std::vector<double> noeuds;
};

// Raises std::invalid_argument, naming the fault, for an inconsistent
// definition. `tolerance` bounds the deviation of the approximated cases.
std::vector<double> PiecesDepuisBSpline(const DefinitionBSpline& def, double tolerance);

// Exact case only (kept for builders and tests): clamped or not, degree 1-3.
std::vector<double> PiecesDepuisBSpline(int degre, const std::vector<P3>& poles,
                                        const std::vector<double>& noeuds);

// Whether PiecesDepuisBSpline reproduces `def` exactly.
bool ConversionExacte(const DefinitionBSpline& def);

std::vector<double> PiecesInterpolantes(const std::vector<P3>& points, const P3* tangenteDebut,
                                        const P3* tangenteFin);

} // namespace kestrel::geometrie
