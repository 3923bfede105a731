#pragma once
// Vector helpers and the bi-arc construction: two tangent-continuous circular
// elements (or lines) joining two points with given unit tangents.
//
// The order of every arithmetic operation is fixed so that results agree to
// the last bit with the reference values; do not "simplify" the formulas.

#include "geometry/tVct.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrel {

// Relative tolerance on the length of a unit tangent (tested on the squared
// length): a tangent passes when |T| lies in [1 - 1e-5, 1 + 1e-5].
inline constexpr double epsUnitaire = 1e-5;
// Absolute threshold of every degeneracy test of the bi-arc construction. It is
// deliberately one absolute number for squared lengths, lengths and
// dimensionless quantities alike, tuned for models in millimetres or metres.
inline constexpr double epsGeom = 1e-7;

// The vector helpers are defined here, inline, so that the bi-arc routines
// compile to straight arithmetic on registers; each keeps its documented order
// of operations.
inline double vctScal(const tVct& a, const tVct& b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}
// Right-handed cross product a x b.
inline tVct vctVect(const tVct& a, const tVct& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline tVct vctAdd(const tVct& a, const tVct& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
// a - b
inline tVct vctSub(const tVct& a, const tVct& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline tVct vctMul(const tVct& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
// a + b s: the second vector is the one scaled.
inline tVct vctAddMul(const tVct& a, const tVct& b, double s) {
    return {a[0] + (b[0] * s), a[1] + (b[1] * s), a[2] + (b[2] * s)};
}
// a s + b t
inline tVct vctComb(const tVct& a, const tVct& b, double s, double t) {
    return {(a[0] * s) + (b[0] * t), (a[1] * s) + (b[1] * t), (a[2] * s) + (b[2] * t)};
}
inline double vctNorme(const tVct& a) {
    return std::sqrt(vctScal(a, a));
}
// Unit length within tol, tested on the squared length with both bounds
// inclusive: (1 - tol)^2 <= a.a <= (tol + 1)^2.
inline bool vctUnitaire(const tVct& a, double tol) {
    const double bas = (1 - tol) * (1 - tol);
    const double haut = (tol + 1) * (tol + 1);
    const double l2 = vctScal(a, a);
    return bas <= l2 && l2 <= haut;
}

// One element of a bi-arc. elmType 1 = arc, 2 = line (exactly when
// |elmRay| < epsGeom). The first element of a pair runs from P0 to the
// junction, the second from the junction to P1.
struct tElemArc {
    std::int32_t elmType = 0;
    tVct elmCtre{};
    tVct elmJonction{};
    tVct elmExt{};
    double elmRay = 0.0;
};

inline constexpr const char* kTexteTangenteNonNormee = "Vecteur tangent non normé...";
inline constexpr const char* kTexteTangentesNonNormees = "Vecteurs tangents non normés...";

// The kernel reports a tangent that is not of unit length through this hook.
// The application installs a modal warning box (one OK button); tests install a
// recorder. With no hook installed the warning goes to standard error.
using FonctionAvertissement = std::function<void(const std::string&)>;
void InstallerAvertissement(FonctionAvertissement hook);

// Circle tangent at P0 to T and passing through P0 + D. Straight case (D
// parallel to T, or zero): centre = chord midpoint, radius 0. Outputs are
// written only on success.
void ArcTangent(tVct& centre, double& rayon, tVct P0, tVct T, tVct D);

// Bi-arc with equal tangent lengths at both ends.
void BiArc(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1);

// Bi-arc whose tangent segments at P0 and P1 are in the ratio a : b.
// b = 0, or a ratio that makes the two tangent lengths cancel, raises
// ErreurCalcul.
void BiArcRapport(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1, double a,
                  double b);

// Direction, about the z axis, of the arc that an arc element stands for when
// it is drawn from its junction to its outer end: +1 counter-clockwise, -1
// clockwise. `tangente` is the unit tangent of the bi-arc at the element's
// outer end (T0 for the first element, T1 for the second); the first element
// is travelled from its outer end toward the junction, the second toward its
// outer end, so they read the same tangent with opposite meanings.
int SensElement(const tElemArc& e, tVct tangente, bool premier);

} // namespace kestrel
