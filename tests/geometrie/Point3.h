#pragma once
// The tolerance tests' own 3-D point, independent of the kernel's vector
// helpers so that a test never checks the fit against its own arithmetic.

#include "geometry/tVct.h"

#include <cmath>

namespace kestrel::test {

struct P3 {
    double x = 0, y = 0, z = 0;
};
inline P3 operator+(P3 a, P3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline P3 operator*(P3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double produit(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double len(P3 a) {
    return std::sqrt(produit(a, a));
}
inline P3 de(tVct v) {
    return {v[0], v[1], v[2]};
}
inline tVct vers(P3 p) {
    return {p.x, p.y, p.z};
}

} // namespace kestrel::test
