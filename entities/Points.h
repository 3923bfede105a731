#pragma once
// Reading a CAD point's coordinates, X then Y then Z.

#include "cad/interfaces.h"
#include "geometry/tVct.h"

#include <stdexcept>

namespace kestrel {

inline tVct LirePoint(const cad::Ref<cad::ISketchPoint>& p) {
    if (!p) {
        throw cad::ErreurAutomation("Le système de CAO n'a pas donné le point demandé.");
    }
    const double x = p->X();
    const double y = p->Y();
    const double z = p->Z();
    return {x, y, z};
}

} // namespace kestrel
