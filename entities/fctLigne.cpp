/*
 * Re-creates a source line between the same two end points in the sketch being edited and records
 * it in the current weldment component.
 */
#include "entities/fctLigne.h"

#include "entities/Points.h"

namespace kestrel {

using namespace cad;

bool tLigne::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                            const Ref<ISketchSegment>& skSegment) {
    swModel->ClearSelection2(true);
    auto ligne = Caster<ISketchLine>(skSegment);
    auto debut = ligne->GetStartPoint2();
    auto fin = ligne->GetEndPoint2();
    auto sm = swModel->SketchManager();
    const tVct a = LirePoint(debut);
    const tVct b = LirePoint(fin);
    auto cree = sm->CreateLine(a[0], a[1], a[2], b[0], b[1], b[2]);
    swModel->ClearSelection2(true);
    // Recorded even when CreateLine gave nothing: the empty element then marks the missing line.
    EnregistrerSegment(cree, ElementLigne(a, b));
    swModel->ClearSelection2(true);
    return true;
}

} // namespace kestrel
