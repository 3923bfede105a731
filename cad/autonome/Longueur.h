#pragma once
// Arc length by adaptive Gauss-Kronrod quadrature (GSL), to 1e-10 relative,
// comfortably inside the 1e-9 the engine promises.

#include <functional>

namespace kestrel::cad::autonome {

double IntegrerLongueur(const std::function<double(double)>& vitesse, double a, double b);

} // namespace kestrel::cad::autonome
