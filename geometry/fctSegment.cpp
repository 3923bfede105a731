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

namespace {

// A derivative whose length is below this fraction of the sum of the lengths
// of the terms it is formed from is rounding noise: its direction means
// nothing. Pieces written as Bezier chains whose handles lie on their anchors
// give exactly such ends (the terms cancel to within a few units of the last
// place).
constexpr double kDeriveeNegligeable = 1e-9;

bool negligeable(tVct v, double echelle) {
    return Norme(v) <= kDeriveeNegligeable * echelle;
}

} // namespace

tVct ptTangteBalise(const tSegment& sg, double t) {
    const auto& c = sg.sgCoefSW;
    const tVct d = derivee(c, t);
    const tVct a1{c[3], c[4], c[5]}, a2{c[6], c[7], c[8]}, a3{c[9], c[10], c[11]};
    const double echelle = Norme(a1) + 2 * Norme(a2) + 3 * Norme(a3);
    if (!negligeable(d, echelle) || (t != 0.0 && t != 1.0)) {
        return ptTangte(sg, t);
    }
    // P(t + h) - P(t) = P2 h^2 / 2 + tVct h^3 / 6 (P2, tVct the second and third
    // derivatives): inside the piece (h > 0 at the start, h < 0 at the end)
    // the chord turns to the first term that does not vanish, with the sign of
    // its power of h.
    tVct seconde;
    for (int k = 0; k < 3; ++k) {
        seconde[k] = (c[6 + k] * 2) + (t * 6) * c[9 + k];
    }
    if (!negligeable(seconde, 2 * Norme(a2) + 6 * Norme(a3))) {
        return Normalise(t == 0.0 ? seconde : vctMul(seconde, -1),
                         "ptTangteBalise (tangente limite indéfinie)");
    }
    return Normalise(a3, "ptTangteBalise (pièce de spline réduite à un point)");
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
