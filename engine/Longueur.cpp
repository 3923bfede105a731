#include "engine/Longueur.h"

#include "cad/com.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <cmath>
#include <string>

namespace kestrel::engine {

namespace {

constexpr double kTolerance = 1e-10;
// Bisections allowed below [a, b]; a kink in the speed (a cusp of the curve)
// needs about twenty to reach the tolerance.
constexpr unsigned kProfondeur = 24;

} // namespace

double IntegrerLongueur(const std::function<double(double)>& vitesse, double a, double b) {
    using Quadrature = boost::math::quadrature::gauss_kronrod<double, 31>;
    bool finie = true;
    const auto f = [&](double x) {
        const double v = vitesse(x);
        finie = finie && std::isfinite(v);
        return finie ? v : 0.0;
    };
    double erreur = 0, l1 = 0;
    const double longueur = Quadrature::integrate(f, a, b, kProfondeur, kTolerance, &erreur, &l1);
    if (!finie || !std::isfinite(longueur)) {
        throw cad::ErreurAutomation("Longueur non calculable : vitesse non finie sur l'intervalle");
    }
    // Each leaf stops at the tolerance relative to its own part or to the
    // whole, so a converged sum stays within twice the tolerance of |speed|.
    if (erreur > 2 * kTolerance * l1) {
        throw cad::ErreurAutomation("Longueur non calculable : précision " +
                                    std::to_string(erreur) + " non atteinte");
    }
    return longueur;
}

} // namespace kestrel::engine
