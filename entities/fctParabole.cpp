/*
 * Re-creates a source parabola in the sketch being edited from its focus, apex and two ends, then
 * records it in the current weldment component.
 */
#include "entities/fctParabole.h"

#include "entities/Points.h"

namespace kestrel {

using namespace cad;

bool tParabole::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                               const Ref<ISketchSegment>& skSegment) {
    swModel->ClearSelection2(true);
    auto parabole = Caster<ISketchParabola>(skSegment);
    auto debut = parabole->GetStartPoint2();
    auto fin = parabole->GetEndPoint2();
    auto sommet = parabole->GetApexPoint2();
    auto foyer = parabole->GetFocalPoint2();
    auto sm = swModel->SketchManager();
    const tVct f = LirePoint(foyer);
    const tVct a = LirePoint(sommet);
    const tVct d = LirePoint(debut);
    const tVct e = LirePoint(fin);
    auto cree =
        sm->CreateParabola(f[0], f[1], f[2], a[0], a[1], a[2], d[0], d[1], d[2], e[0], e[1], e[2]);
    // The record holds the two ends and the entity's own length entLg, as for a converted ellipse;
    // the focus and apex are not in it.
    EnregistrerSegment(cree, ElementCopie(d, e, entLg));
    swModel->ClearSelection2(true);
    return true;
}

} // namespace kestrel
