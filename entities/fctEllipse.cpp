#include "entities/fctEllipse.h"

#include "entities/Points.h"

namespace kestrel {

using namespace cad;

// The ellipse is not approximated: the CAD system's convert-entities copies it
// into the sketch being edited, and the copy is recorded.
bool tEllipse::DecodageEntite(const Ref<IModelDoc2>& swModel, const Ref<ISketch>&,
                              const Ref<ISketchSegment>& skSegment) {
    swModel->ClearSelection2(true);
    const std::string suffixe = "@" + Caster<IFeature>(swSketchSel)->Name();
    swModel->ClearSelection2(true);
    auto extension = swModel->Extension();
    const std::string nom = skSegment->GetName() + suffixe;
    extension->SelectByID2(nom, "EXTSKETCHSEGMENT", 0.0, 0.0, 0.0, true, 0, nullptr, 0);
    auto esquisse = swModel->SketchManager()->ActiveSketch();
    // Only a segment that the conversion added is this ellipse's: when nothing
    // was converted, the sketch's last segment belongs to another entity.
    const std::size_t avant = esquisse ? esquisse->GetSketchSegments().size() : 0;
    swModel->SketchManager()->SketchUseEdge3(false, false);
    if (esquisse) {
        const Tableau segments = esquisse->GetSketchSegments();
        if (segments.size() > avant) {
            // The copy is the source's: its ends and length are the source's.
            const auto ellipse = Caster<ISketchEllipse>(skSegment);
            EnregistrerSegment(Caster<ISketchSegment>(segments.back()),
                               ElementCopie(LirePoint(ellipse->GetStartPoint2()),
                                            LirePoint(ellipse->GetEndPoint2()), entLg));
        }
    }
    swModel->ClearSelection2(true);
    return true;
}

} // namespace kestrel
