/*
 * Joins two points with given unit tangents by two arcs that meet at a junction. BiArc finds a
 * tangent length alpha common to both ends, places the junction from it, then has arcTangent
 * compute each circle from its own end point.
 */
#include "bench/BiArcReference.h"

#include <cmath>

namespace kestrel::reference {

namespace {

inline double scal(const tVct& a, const tVct& b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}
inline tVct vect(const tVct& a, const tVct& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline tVct sub(const tVct& a, const tVct& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline tVct addMul(const tVct& a, const tVct& b, double s) {
    return {a[0] + (b[0] * s), a[1] + (b[1] * s), a[2] + (b[2] * s)};
}

// N is the part of D perpendicular to T, and the centre lies along it. From the origin, T (1,0,0)
// and D (1,1,0) give centre (0,1,0) and radius 1. Reversing T changes nothing.
inline void arcTangent(tVct& centre, double& rayon, const tVct& P0, const tVct& T, const tVct& D) {
    const tVct W = vect(D, T);
    const tVct N = vect(T, W);
    const double den = scal(N, D) * 2;
    // The chord runs along the tangent: no finite circle, so radius 0 marks a straight piece.
    if (std::fabs(den) < epsGeom) {
        centre = addMul(P0, D, 0.5);
        rayon = 0;
        return;
    }
    const double k = scal(D, D) / den;
    centre = addMul(P0, N, k);
    rayon = std::fabs(k * std::sqrt(scal(N, N)));
}

} // namespace

void BiArc(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1) {
    const double bas = (1 - epsUnitaire) * (1 - epsUnitaire);
    const double haut = (epsUnitaire + 1) * (epsUnitaire + 1);
    const double l0 = scal(T0, T0), l1 = scal(T1, T1);
    // A tangent that is not of unit length leaves both results untouched.
    if (!(bas <= l0 && l0 <= haut && bas <= l1 && l1 <= haut)) {
        return;
    }
    const tVct V = sub(P1, P0);
    const double VV = scal(V, V);
    if (VV < epsGeom) {
        premier = {2, P0, P0, P0, 0};
        second = premier;
        return;
    }
    const tVct S{T0[0] + T1[0], T0[1] + T1[1], T0[2] + T1[2]};
    const double VS = scal(V, S);
    const double q = (1 - scal(T0, T1)) * 2;
    double alpha;
    if (q < epsGeom) {
        const double VT1 = scal(V, T1);
        // Equal tangents perpendicular to V give two half circles: from (0,0,0) to (4,0,0), radius
        // 1 and centres at x = 1 and x = 3.
        if (std::fabs(VT1) < epsGeom) {
            const double r = std::sqrt(VV) * 0.25;
            const tVct J{(P0[0] + P1[0]) * 0.5, (P0[1] + P1[1]) * 0.5, (P0[2] + P1[2]) * 0.5};
            premier = {r < epsGeom ? 2 : 1, addMul(P0, V, 0.25), J, P0, r};
            second = {r < epsGeom ? 2 : 1, addMul(P1, V, -0.25), J, P1, r};
            return;
        }
        alpha = VV / (VT1 * 4);
    } else {
        // The positive root of q*alpha^2 + 2*VS*alpha - VV = 0; the division is why a tiny q is
        // handled apart.
        alpha = (-VS + std::sqrt(VS * VS + q * VV)) / q;
    }
    const tVct Q = addMul(P1, sub(T0, T1), alpha);
    const tVct J{(Q[0] + P0[0]) * 0.5, (Q[1] + P0[1]) * 0.5, (Q[2] + P0[2]) * 0.5};
    arcTangent(premier.elmCtre, premier.elmRay, P0, T0, sub(J, P0));
    arcTangent(second.elmCtre, second.elmRay, P1, T1, sub(J, P1));
    premier.elmJonction = J;
    premier.elmExt = P0;
    premier.elmType = std::fabs(premier.elmRay) < epsGeom ? 2 : 1;
    second.elmJonction = J;
    second.elmExt = P1;
    second.elmType = std::fabs(second.elmRay) < epsGeom ? 2 : 1;
}

} // namespace kestrel::reference
