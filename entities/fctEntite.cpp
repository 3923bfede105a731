/*
 * Holds the run's shared registries and CAD references, picks the entity class for a segment type,
 * and collects what the entities create. An entity's DecodageEntite creates a segment, describes
 * it with one of the Element functions and passes both to EnregistrerSegment, which appends to the
 * last component of tabWeldment. A component must therefore be in that list before a segment is
 * recorded.
 */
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

// The base class creates and records nothing; false tells the caller that no decoding took place.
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
    // Text segments end up here too, so the caller has to test for an empty result.
    default:
        return nullptr;
    }
}

void EnregistrerSegment(const cad::Ref<cad::ISketchSegment>& segment,
                        const tElementCree& geometrie) {
    if (tabWeldment.empty()) {
        throw std::logic_error(
            "Aucun composant soudé en cours : le segment créé ne peut être noté.");
    }
    tWeldmentComponent& c = *tabWeldment.back();
    c.wldSegment.push_back(segment);
    // An empty segment keeps its place in wldSegment but adds no geometry: recording A, nothing,
    // then B leaves three segments and two geometries, with B at index 2 in one list and 1 in the
    // other.
    if (segment && c.gardeGeometrie) {
        c.wldGeometrie.push_back(geometrie);
    }
}

void ReserverSegments(std::size_t n) {
    if (tabWeldment.empty()) {
        return; // EnregistrerSegment says why nothing can be recorded
    }
    tWeldmentComponent& c = *tabWeldment.back();
    // reserve takes a total, hence the current size is added: with 4 segments held and 12
    // announced, it asks for room for 16.
    c.wldSegment.reserve(c.wldSegment.size() + n);
    if (c.gardeGeometrie) {
        c.wldGeometrie.reserve(c.wldGeometrie.size() + n);
    }
}

tElementCree ElementLigne(const tVct& debut, const tVct& fin) {
    tElementCree e;
    e.genre = tElementCree::Ligne;
    e.debut = debut;
    e.fin = fin;
    return e;
}

tElementCree ElementArc(const tVct& centre, const tVct& debut, const tVct& fin, int sens) {
    tElementCree e;
    e.genre = tElementCree::Arc;
    e.centre = centre;
    e.debut = debut;
    e.fin = fin;
    // Only the sign is kept: -3 becomes -1, while 0 and 1 both give 1.
    e.sens = sens < 0 ? -1 : 1;
    return e;
}

tElementCree ElementCopie(const tVct& debut, const tVct& fin, double longueur) {
    tElementCree e;
    e.genre = tElementCree::Copie;
    e.debut = debut;
    e.fin = fin;
    e.longueur = longueur;
    return e;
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
