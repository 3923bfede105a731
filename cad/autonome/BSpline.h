#pragma once
// Exact conversion of a clamped B-spline of degree 1 to 3 into the polynomial
// pieces the CAD interface hands out (twelve doubles per piece, t in [0, 1]):
// Bezier extraction by knot insertion, then the Bernstein-to-power basis change.

#include <array>
#include <vector>

namespace kestrel::cad::autonome {

// Raises std::invalid_argument, naming the fault, for a knot vector of the
// wrong length, decreasing or not clamped, or a degree outside 1 to 3.
std::vector<double> PiecesDepuisBSpline(int degre, const std::vector<std::array<double, 3>>& poles,
                                        const std::vector<double>& noeuds);

} // namespace kestrel::cad::autonome
