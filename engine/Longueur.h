#pragma once
// Arc length by adaptive Gauss-Kronrod quadrature (Boost.Math, 15/31 points),
// to 1e-10 relative, comfortably inside the 1e-9 the engine promises.

#include <functional>

namespace kestrel::engine {

// Raises ErreurAutomation when the length cannot be obtained to that accuracy
// or the speed is not finite somewhere on [a, b].
double IntegrerLongueur(const std::function<double(double)>& vitesse, double a, double b);

} // namespace kestrel::engine
