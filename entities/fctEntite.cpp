#include "entities/fctEntite.h"

#include "entities/fctArc.h"
#include "entities/fctEllipse.h"
#include "entities/fctLigne.h"
#include "entities/fctParabole.h"
#include "entities/fctSpline.h"

namespace kestrel {

std::int32_t numEntite = 0;
std::vector<std::shared_ptr<tSketchEntite>> tabEntite;
std::vector<std::shared_ptr<tWeldmentComponent>> tabWeldment;
cad::Ref<cad::ISldWorks> swApp;
cad::Ref<cad::IModelDoc2> swDoc;
cad::Ref<cad::ISketch> swSketchSel;
std::string repExe;

tSketchEntite::tSketchEntite(const std::string& sgName, std::int32_t sgType, double sgLg)
    : entType(sgType), entName(sgName), entLg(sgLg) {}

bool tSketchEntite::DecodageEntite(const cad::Ref<cad::IModelDoc2>&, const cad::Ref<cad::ISketch>&,
                                   const cad::Ref<cad::ISketchSegment>&) {
    return false;
}

std::shared_ptr<tSketchEntite> CreerEntite(std::int32_t sgType, const std::string& sgName,
                                           double sgLg, const tReglagesPassage& reglages) {
    switch (sgType) {
    case cad::code::kLigne:
        return std::make_shared<tLigne>(sgName, sgType, sgLg);
    case cad::code::kArc:
        return std::make_shared<tArc>(sgName, sgType, sgLg);
    case cad::code::kEllipse:
        return std::make_shared<tEllipse>(sgName, sgType, sgLg);
    case cad::code::kSpline:
        return std::make_shared<tSpline>(sgName, sgType, sgLg, reglages);
    case cad::code::kParabole:
        return std::make_shared<tParabole>(sgName, sgType, sgLg);
    default:
        return nullptr;
    }
}

void EnregistrerSegment(const cad::Ref<cad::ISketchSegment>& segment) {
    if (tabWeldment.empty()) {
        throw std::logic_error(
            "Aucun composant soudé en cours : le segment créé ne peut être noté.");
    }
    tabWeldment.back()->wldSegment.push_back(segment);
}

void LibererEtatEntites() {
    tabEntite.clear();
    tabWeldment.clear();
    numEntite = 0;
    swApp.reset();
    swDoc.reset();
    swSketchSel.reset();
    repExe.clear();
}

} // namespace kestrel
