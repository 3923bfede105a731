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

bool pieceDegeneree(const tSegment& sg) {
    for (int i = 3; i < 12; ++i) {
        if (sg.sgCoefSW[i] != 0.0) {
            return false;
        }
    }
    return true;
}

tVct ptTangteBalise(const tSegment& sg, double t) {
    const auto& c = sg.sgCoefSW;
    const tVct d = derivee(c, t);
    const bool nulle = d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0;
    if (!nulle || (t != 0.0 && t != 1.0)) {
        return ptTangte(sg, t);
    }
    // P(t + h) - P(t) = P2 h^2 / 2 + P3 h^3 / 6 (P2, P3 the second and third
    // derivatives): inside the piece (h > 0 at the start, h < 0 at the end)
    // the chord turns to the first term that does not vanish, with the sign of
    // its power of h.
    tVct seconde, troisieme;
    for (int k = 0; k < 3; ++k) {
        seconde[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
        troisieme[k] = c[9 + k];
    }
    const bool secondeNulle = seconde[0] == 0.0 && seconde[1] == 0.0 && seconde[2] == 0.0;
    if (!secondeNulle) {
        return Normalise(t == 0.0 ? seconde : vctMul(seconde, -1),
                         "ptTangteBalise (tangente limite indéfinie)");
    }
    return Normalise(troisieme, "ptTangteBalise (pièce de spline réduite à un point)");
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
