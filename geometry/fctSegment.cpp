#include "geometry/fctSegment.h"

#include "geometry/ErreurCalcul.h"
#include "geometry/fctBiArc.h"
#include "geometry/fctMaths.h"

namespace kestrel {

namespace {

tVct derivee(const std::array<double, 12>& c, double t) {
    tVct d;
    for (int k = 0; k < 3; ++k) {
        d[k] = c[3 + k] + t * ((c[6 + k] * 2) + (t * 3) * c[9 + k]);
    }
    return d;
}

} // namespace

tVct ptOnSegment(const tSegment& sg, double t) {
    const auto& c = sg.sgCoefSW;
    tVct p;
    for (int k = 0; k < 3; ++k) {
        p[k] = c[k] + t * (c[3 + k] + t * (c[6 + k] + t * c[9 + k]));
        verifierFini(p[k], "ptOnSegment");
    }
    return p;
}

tVct ptTangte(const tSegment& sg, double t) {
    return Normalise(derivee(sg.sgCoefSW, t),
                     "ptTangte (la dérivée de la pièce de spline s'annule)");
}

double ptRayon(const tSegment& sg, double t) {
    const auto& c = sg.sgCoefSW;
    const tVct d = derivee(c, t);
    tVct e;
    for (int k = 0; k < 3; ++k) {
        e[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
    }
    const double n = Norme(d);
    return diviser(n * n * n, Norme(vctVect(d, e)),
                   "ptRayon (courbure nulle : pièce droite, inflexion ou dérivée nulle)");
}

} // namespace kestrel
