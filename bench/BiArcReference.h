#pragma once
// A straightforward transcription of the bi-arc formulas, without the
// kernel's checks, kept as the yardstick of BM_BiArc: the kernel must not cost
// much more than this for the same bits.

#include "geometry/fctBiArc.h"

namespace kestrel::reference {

void BiArc(tElemArc& premier, tElemArc& second, tVct P0, tVct T0, tVct P1, tVct T1);

} // namespace kestrel::reference
