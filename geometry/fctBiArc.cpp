#include "geometry/fctBiArc.h"

#include "geometry/ErreurCalcul.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace kestrel {

namespace {

FonctionAvertissement& hookAvertissement() {
    static FonctionAvertissement hook;
    return hook;
}

void avertir(const char* texte) {
    if (hookAvertissement()) {
        hookAvertissement()(texte);
    } else {
        std::cerr << texte << '\n';
    }
}

// One pass over every value: x - x is 0 for a finite x and NaN otherwise, so
// the sum is 0 exactly when all values are finite.
template <typename... T> bool tousFinis(T... v) {
    return ((v - v) + ... + 0.0) == 0.0;
}

void verifierElem(const tElemArc& e, const char* quoi) {
    if (!tousFinis(e.elmCtre[0], e.elmCtre[1], e.elmCtre[2], e.elmJonction[0], e.elmJonction[1],
                   e.elmJonction[2], e.elmRay)) {
        echecCalcul(quoi);
    }
}

// The tangent circle without the unit test of T, for callers that have
// already tested it. Results are unchecked: the caller checks what it keeps.
void arcTangentBrut(tVct& centre, double& rayon, tVct P0, tVct T, tVct D) {
    const tVct W = vctVect(D, T);
    const tVct N = vctVect(T, W);
    const double den = vctScal(N, D) * 2;
    if (std::fabs(den) < epsGeom) {
        centre = vctAddMul(P0, D, 0.5);
        rayon = 0.0;
        return;
    }
    const double k = vctScal(D, D) / den;
    centre = vctAddMul(P0, N, k);
    rayon = std::fabs(k * vctNorme(N));
}

std::int32_t typeElement(double rayon) {
    return std::fabs(rayon) < epsGeom ? 2 : 1;
}

// Both elements collapse onto P0 when the two points (nearly) coincide.
void pointsConfondus(tElemArc& premier, tElemArc& second, tVct P0) {
    tElemArc e;
    e.elmType = 2;
    e.elmCtre = P0;
    e.elmJonction = P0;
    e.elmExt = P0;
    e.elmRay = 0.0;
    premier = e;
    second = e;
}

// Two half circles forming an S, for equal tangents perpendicular to the chord.
void demiCercles(tElemArc& premier, tElemArc& second, tVct P0, tVct P1, tVct V, double VV,
                 const char* quoi) {
    const double r = std::sqrt(VV) * 0.25;
    const tVct J = vctMul(vctAdd(P0, P1), 0.5);
    tElemArc e0{typeElement(r), vctAddMul(P0, V, 0.25), J, P0, r};
    tElemArc e1{typeElement(r), vctAddMul(P1, V, -0.25), J, P1, r};
    verifierElem(e0, quoi);
    verifierElem(e1, quoi);
    premier = e0;
    second = e1;
}

// Steps common to both bi-arcs once the junction is known.
void elementsDepuisJonction(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1,
                            tVct J, const char* quoi) {
    tElemArc e0;
    tElemArc e1;
    arcTangentBrut(e0.elmCtre, e0.elmRay, P0, T0, vctSub(J, P0));
    arcTangentBrut(e1.elmCtre, e1.elmRay, P1, T1, vctSub(J, P1));
    e0.elmJonction = J;
    e0.elmExt = P0;
    e0.elmType = typeElement(e0.elmRay);
    e1.elmJonction = J;
    e1.elmExt = P1;
    e1.elmType = typeElement(e1.elmRay);
    verifierElem(e0, quoi);
    verifierElem(e1, quoi);
    premier = e0;
    second = e1;
}

// The tangent length alpha of a bi-arc: the larger root of
// q a^2 + 2 VS a - VV = 0, or, when the tangents point the same way (q below
// epsGeom), VV / (4 V.T1). False when, in that case, the chord is also
// perpendicular to the tangents: the bi-arc is then two half circles.
inline bool longueurTangente(double& alpha, double q, double VS, tVct V, double VV, tVct T1,
                             const char* quoi) {
    if (q < epsGeom) {
        const double VT1 = vctScal(V, T1);
        if (std::fabs(VT1) < epsGeom) {
            return false;
        }
        alpha = diviser(VV, VT1 * 4, quoi);
        return true;
    }
    alpha = diviser(-VS + std::sqrt(VS * VS + q * VV), q, quoi);
    return true;
}

bool tangentesNormees(tVct T0, tVct T1) {
    if (!vctUnitaire(T0, epsUnitaire) || !vctUnitaire(T1, epsUnitaire)) {
        avertir(kTexteTangentesNonNormees);
        return false;
    }
    return true;
}

} // namespace

void InstallerAvertissement(FonctionAvertissement hook) {
    hookAvertissement() = std::move(hook);
}

double vctScal(tVct a, tVct b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

tVct vctVect(tVct a, tVct b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

tVct vctAdd(tVct a, tVct b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

tVct vctSub(tVct a, tVct b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

tVct vctMul(tVct a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}

tVct vctAddMul(tVct a, tVct b, double s) {
    return {a[0] + (b[0] * s), a[1] + (b[1] * s), a[2] + (b[2] * s)};
}

tVct vctComb(tVct a, tVct b, double s, double t) {
    return {(a[0] * s) + (b[0] * t), (a[1] * s) + (b[1] * t), (a[2] * s) + (b[2] * t)};
}

double vctNorme(tVct a) {
    return std::sqrt(vctScal(a, a));
}

bool vctUnitaire(tVct a, double tol) {
    const double bas = (1 - tol) * (1 - tol);
    const double haut = (tol + 1) * (tol + 1);
    const double l2 = vctScal(a, a);
    return bas <= l2 && l2 <= haut;
}

void ArcTangent(tVct& centre, double& rayon, tVct P0, tVct T, tVct D) {
    if (!vctUnitaire(T, epsUnitaire)) {
        avertir(kTexteTangenteNonNormee);
        return;
    }
    tVct c;
    double r;
    arcTangentBrut(c, r, P0, T, D);
    if (!tousFinis(c[0], c[1], c[2], r)) {
        echecCalcul("ArcTangent");
    }
    centre = c;
    rayon = r;
}

void BiArc(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1) {
    if (!tangentesNormees(T0, T1)) {
        return;
    }
    const tVct V = vctSub(P1, P0);
    const double VV = vctScal(V, V);
    if (VV < epsGeom) {
        pointsConfondus(premier, second, P0);
        return;
    }
    const tVct S = vctAdd(T0, T1);
    const double VS = vctScal(V, S);
    const double c = vctScal(T0, T1);
    const double q = (1 - c) * 2;
    double alpha;
    if (!longueurTangente(alpha, q, VS, V, VV, T1, "BiArc")) {
        demiCercles(premier, second, P0, P1, V, VV, "BiArc");
        return;
    }
    const tVct J = vctMul(vctAdd(vctAddMul(P1, vctSub(T0, T1), alpha), P0), 0.5);
    elementsDepuisJonction(premier, second, P0, T0, P1, T1, J, "BiArc");
}

void BiArcRapport(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1, double a,
                  double b) {
    if (!tangentesNormees(T0, T1)) {
        return;
    }
    const tVct V = vctSub(P1, P0);
    const double VV = vctScal(V, V);
    if (VV < epsGeom) {
        pointsConfondus(premier, second, P0);
        return;
    }
    const double rho = diviser(a, b, "BiArcRapport (rapport a / b)");
    const tVct S = vctAddMul(T1, T0, rho);
    const double VS = vctScal(V, S);
    const double c = vctScal(T0, T1);
    const double q = (rho * 2) * (1 - c);
    double alpha;
    if (!longueurTangente(alpha, q, VS, V, VV, T1, "BiArcRapport")) {
        demiCercles(premier, second, P0, P1, V, VV, "BiArcRapport");
        return;
    }
    const double beta = rho * alpha;
    const char* somme = "BiArcRapport (somme des longueurs de tangente)";
    tVct J =
        vctComb(P0, P1, diviser(alpha, beta + alpha, somme), diviser(beta, beta + alpha, somme));
    J = vctComb(J, vctSub(T0, T1), 1, diviser(beta * alpha, beta + alpha, somme));
    elementsDepuisJonction(premier, second, P0, T0, P1, T1, J, "BiArcRapport");
}

int SensElement(const tElemArc& e, tVct tangente, bool premier) {
    // The sign of (ext - centre) x tangent says which way round the circle the
    // bi-arc runs at its outer end; the first element is drawn against that run.
    const double z = vctVect(vctSub(e.elmExt, e.elmCtre), tangente)[2];
    const int sensParcours = z < 0 ? -1 : 1;
    return premier ? -sensParcours : sensParcours;
}

} // namespace kestrel
