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

// A circle as the tangent-arc construction gives it. Deliberately without
// default member values: the hot path fills every field, and zero-filling
// temporaries first measurably slowed the bi-arcs.
struct Cercle {
    tVct centre;
    double rayon;
};

// The circle tangent at P0 to T through P0 + D, without the unit test of T,
// for callers that have already tested it. Results are unchecked: the caller
// checks what it keeps.
inline Cercle cercleTangent(const tVct& P0, const tVct& T, const tVct& D) {
    const tVct W = vctVect(D, T);
    const tVct N = vctVect(T, W);
    const double den = vctScal(N, D) * 2;
    if (std::fabs(den) < epsGeom) {
        return {vctAddMul(P0, D, 0.5), 0.0};
    }
    const double k = vctScal(D, D) / den;
    return {vctAddMul(P0, N, k), std::fabs(k * vctNorme(N))};
}

inline std::int32_t typeElement(double rayon) {
    return std::fabs(rayon) < epsGeom ? 2 : 1;
}

inline void ecrire(tElemArc& e, const Cercle& c, const tVct& J, const tVct& ext) {
    e.elmType = typeElement(c.rayon);
    e.elmCtre = c.centre;
    e.elmJonction = J;
    e.elmExt = ext;
    e.elmRay = c.rayon;
}

// Both elements collapse onto P0 when the two points (nearly) coincide.
void pointsConfondus(tElemArc& premier, tElemArc& second, const tVct& P0) {
    const Cercle c{P0, 0.0};
    ecrire(premier, c, P0, P0);
    ecrire(second, c, P0, P0);
}

// Two half circles forming an S, for equal tangents perpendicular to the chord.
void demiCercles(tElemArc& premier, tElemArc& second, const tVct& P0, const tVct& P1, const tVct& V,
                 double VV, const char* quoi) {
    const double r = std::sqrt(VV) * 0.25;
    const tVct J = vctMul(vctAdd(P0, P1), 0.5);
    const Cercle c0{vctAddMul(P0, V, 0.25), r};
    const Cercle c1{vctAddMul(P1, V, -0.25), r};
    if (!tousFinis(c0.centre[0], c0.centre[1], c0.centre[2], c1.centre[0], c1.centre[1],
                   c1.centre[2], J[0], J[1], J[2], r)) {
        echecCalcul(quoi);
    }
    ecrire(premier, c0, J, P0);
    ecrire(second, c1, J, P1);
}

// Steps common to both bi-arcs once the junction is known. Nothing is written
// unless every value is finite.
inline void elementsDepuisJonction(tElemArc& premier, tElemArc& second, const tVct& P0,
                                   const tVct& T0, const tVct& P1, const tVct& T1, const tVct& J,
                                   const char* quoi) {
    const Cercle c0 = cercleTangent(P0, T0, vctSub(J, P0));
    const Cercle c1 = cercleTangent(P1, T1, vctSub(J, P1));
    if (!tousFinis(c0.centre[0], c0.centre[1], c0.centre[2], c1.centre[0], c1.centre[1],
                   c1.centre[2], J[0], J[1], J[2], c0.rayon, c1.rayon)) {
        echecCalcul(quoi);
    }
    ecrire(premier, c0, J, P0);
    ecrire(second, c1, J, P1);
}

// The tangent length alpha of a bi-arc: the larger root of
// q a^2 + 2 VS a - VV = 0, or, when the tangents point the same way (q below
// epsGeom), VV / (4 V.T1). False when, in that case, the chord is also
// perpendicular to the tangents: the bi-arc is then two half circles.
inline bool longueurTangente(double& alpha, double q, double VS, const tVct& V, double VV,
                             const tVct& T1, const char* quoi) {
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

inline bool tangentesNormees(const tVct& T0, const tVct& T1) {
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

void ArcTangent(tVct& centre, double& rayon, tVct P0, tVct T, tVct D) {
    if (!vctUnitaire(T, epsUnitaire)) {
        avertir(kTexteTangenteNonNormee);
        return;
    }
    const Cercle c = cercleTangent(P0, T, D);
    if (!tousFinis(c.centre[0], c.centre[1], c.centre[2], c.rayon)) {
        echecCalcul("ArcTangent");
    }
    centre = c.centre;
    rayon = c.rayon;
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
