#pragma once
// The preview still names the path conversion by its former home; the one
// definition is base/Chemin.h.

#include "base/Chemin.h"

namespace kestrel::cad {

using base::CheminNatif;

} // namespace kestrel::cad
