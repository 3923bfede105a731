#pragma once
// The entity model of a conversion run: one entity per accepted source segment,
// able to re-create its segment in the sketch being edited; one weldment
// component per entity, recording the segments so created; and the
// process-wide registries and CAD references of the run.

#include "cad/interfaces.h"
#include "geometry/fctSegment.h"
#include "geometry/tVct.h"
#include "run/Passage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

// A source segment that cannot be decoded (missing or incomplete data).
class ErreurDecodage : public std::runtime_error {
  public:
    explicit ErreurDecodage(const std::string& texte) : std::runtime_error(texte) {}
};

class tSketchEntite {
  public:
    tSketchEntite(const std::string& sgName, std::int32_t sgType, double sgLg);
    virtual ~tSketchEntite() = default;

    // Re-creates skSegment in the sketch being edited of swModel and records
    // every created segment in the current weldment component. Returns true
    // when the decoding completed.
    virtual bool DecodageEntite(const cad::Ref<cad::IModelDoc2>& swModel,
                                const cad::Ref<cad::ISketch>& swSketch,
                                const cad::Ref<cad::ISketchSegment>& skSegment);

    std::int32_t entType = 0;
    std::string entName;
    double entLg = 0.0;
    // The polynomial pieces, for an entity that keeps them (see tSpline).
    std::vector<tSegment> entSegment;
};

class tWeldmentComponent {
  public:
    // The segments created for one source entity, in creation order. An
    // element is empty where the CAD system created nothing.
    std::vector<cad::Ref<cad::ISketchSegment>> wldSegment;
    // The geometry asked for each segment the CAD system did create: one per
    // non-empty element of wldSegment, in the same order (the segment is not
    // held a second time: a run records millions of them).
    std::vector<tElementCree> wldGeometrie;
    // False where the run keeps no geometry (wldGeometrie stays empty).
    bool gardeGeometrie = true;
};

// The entity class for a segment type code (0 line, 1 arc, 2 ellipse,
// 3 spline, 5 parabola); empty for any other code. A spline keeps the run's
// settings, which say how it is converted.
std::shared_ptr<tSketchEntite> CreerEntite(std::int32_t sgType, const std::string& sgName,
                                           double sgLg, const tReglagesPassage& reglages);

// Records a created segment in the current component (the last of tabWeldment),
// with the geometry the tool asked for.
void EnregistrerSegment(const cad::Ref<cad::ISketchSegment>& segment,
                        const tElementCree& geometrie);

// Room in the current component for `n` more segments, when an entity knows
// how many it will create: grown by doubling, the lists of a spline of a
// million pieces would end a quarter empty and briefly be held twice.
void ReserverSegments(std::size_t n);

// The geometry of a line, an arc and a copied curve as tElementCree.
tElementCree ElementLigne(const tVct& debut, const tVct& fin);
tElementCree ElementArc(const tVct& centre, const tVct& debut, const tVct& fin, int sens);
tElementCree ElementCopie(const tVct& debut, const tVct& fin, double longueur);

// Process-wide state of the tool.
extern std::int32_t numEntite;
extern std::vector<std::shared_ptr<tSketchEntite>> tabEntite;
extern std::vector<std::shared_ptr<tWeldmentComponent>> tabWeldment;
extern cad::Ref<cad::ISldWorks> swApp;
extern cad::Ref<cad::IModelDoc2> swDoc;
extern cad::Ref<cad::ISketch> swSketchSel;
extern std::string repExe;

// Back to the state of program start (registries empty, numEntite 0, no CAD
// references). Called at program end, and by tests between cases.
void LibererEtatEntites();

} // namespace kestrel
