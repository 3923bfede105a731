#pragma once
// The one point/vector type of the system: x, y, z in the model's length unit.

#include <array>

namespace kestrel {

using tVct = std::array<double, 3>;

} // namespace kestrel
