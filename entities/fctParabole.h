/*
 * Declares the entity that re-creates a parabola: it inherits the base constructor, overrides only
 * the decoding and adds no state.
 */
#pragma once

#include "entities/fctEntite.h"

namespace kestrel {

class tParabole final : public tSketchEntite {
  public:
    using tSketchEntite::tSketchEntite;
    bool DecodageEntite(const cad::Ref<cad::IModelDoc2>& swModel,
                        const cad::Ref<cad::ISketch>& swSketch,
                        const cad::Ref<cad::ISketchSegment>& skSegment) override;
};

} // namespace kestrel
