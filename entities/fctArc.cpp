/*
 * Re-creates a source arc in the sketch being edited from its centre, two ends and rotation
 * direction, then notes the created segment with that geometry in the current weldment component.
 */
#include "entities/fctArc.h"

#include "entities/Points.h"

namespace kestrel {

using namespace cad;

bool tArc::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                          const Ref<ISketchSegment>& skSegment) {
    swModel->ClearSelection2(true);
    auto arc = Caster<ISketchArc>(skSegment);
    auto debut = arc->GetStartPoint2();
    auto fin = arc->GetEndPoint2();
    auto centre = arc->GetCenterPoint2();
    const std::int32_t sens = arc->GetRotationDir();
    auto sm = swModel->SketchManager();
    // All three points are read before anything is created, so a missing one throws without
    // leaving a segment behind.
    const tVct c = LirePoint(centre);
    const tVct d = LirePoint(debut);
    const tVct f = LirePoint(fin);
    auto cree = sm->CreateArc(c[0], c[1], c[2], d[0], d[1], d[2], f[0], f[1], f[2],
                              static_cast<std::int16_t>(sens));
    EnregistrerSegment(cree, ElementArc(c, d, f, sens));
    swModel->ClearSelection2(true);
    return true;
}

} // namespace kestrel
