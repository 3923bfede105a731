#pragma once
// Length and normalisation, as used by the spline-piece evaluation.

#include "geometry/tVct.h"

namespace kestrel {

// sqrt((x*x + y*y) + z*z)
double Norme(tVct a);

// Each component divided by Norme(a). Raises ErreurCalcul for the zero vector
// (or any vector whose quotient is not finite); `contexte` names the caller in
// the message.
tVct Normalise(tVct a, const char* contexte = "Normalise");

} // namespace kestrel
