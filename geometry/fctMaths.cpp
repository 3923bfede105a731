/*
 * Computes a vector's length and divides each component by it through diviser, which receives the
 * caller's context for its message.
 */
#include "geometry/fctMaths.h"

#include "geometry/ErreurCalcul.h"

#include <cmath>

namespace kestrel {

double Norme(tVct a) {
    return std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]);
}

tVct Normalise(tVct a, const char* contexte) {
    const double n = Norme(a);
    return {diviser(a[0], n, contexte), diviser(a[1], n, contexte), diviser(a[2], n, contexte)};
}

} // namespace kestrel
