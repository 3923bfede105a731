#pragma once
// DXF drawings as documents of the stand-in engine: the mapping between the
// project's DXF layer (dxf/) and the engine's sketches (engine/), plugged into
// the engine as the format of ".dxf" files.
//
// How a drawing maps to a part document:
// - one sketch per layer, in the order in which the layers' first model-space
//   entities appear, named after the layer;
// - block references are exploded, with their insertion point, scale and
//   rotation; an entity of a block on layer "0" takes the reference's layer;
//   what a reference would expand to (arrays of MINSERT included) and how
//   deep its blocks nest are measured before anything is expanded, and a
//   reference beyond the budget or 32 levels deep is refused alone; only
//   blocks that are placed are expanded;
// - layers whose names decode to the same text get a sketch each ("0", then
//   "0-2");
// - a refusal repeated by a block placed many times is given once, with the
//   count of the others;
// - construction geometry is drawn with a linetype whose name contains
//   "CENTER" or "CONSTRUCTION" (the entity's own, or its layer's);
// - LINE, ARC, CIRCLE, ELLIPSE, SPLINE, TEXT and MTEXT become segments of the
//   matching kind, POINT a sketch point, LWPOLYLINE and POLYLINE lines and arcs
//   (bulges honoured). Other entities (hatches, dimensions, ...) are not read.
//
// Saving a document opened from a drawing writes that drawing back as it was
// read, plus what was added: new sketches on new layers, new segments of a
// read sketch on its layer. A new document is written into an empty R2000
// drawing. Lines, arcs and circles, ellipses, splines (as chains of cubic
// Bezier pieces), parabolas (as exact quadratic splines), texts and points;
// construction geometry in linetype CENTER.

#include "dxf/Dxf.h"
#include "engine/Application.h"
#include "geometry/BSpline.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::drawing {

using namespace kestrel::engine;

using geometrie::kToleranceApproximation;
// What the block references of one drawing may expand to, in entities (a
// spline counts its pieces): beyond, a reference is refused rather than
// filling the memory.
inline constexpr std::size_t kExpansionMax = 1'000'000;

// The drawing a document was opened from, kept to write it back.
struct OrigineDxf final : OrigineFichier {
    dxf::Dessin dessin;
    struct Lus {
        std::string calque; // the layer's name in the file's bytes
        std::size_t segments = 0, points = 0;
    };
    std::map<const Esquisse*, Lus> esquisses;
};

struct LectureDxf {
    std::shared_ptr<Document> document;
    // One message per refused entity, naming it and its handle.
    std::vector<std::string> refus;
};

// Raises ErreurAutomation when the file cannot be read or is not ASCII DXF.
LectureDxf LireDxf(const std::shared_ptr<Moteur>& moteur, const std::string& chemin);
// The same from the bytes of a drawing; `nom` names it in messages.
LectureDxf LireDxfTexte(const std::shared_ptr<Moteur>& moteur, std::string texte,
                        const std::string& nom);

struct OptionsEcriture {
    // Each chain of lines and arcs added to the drawing as one polyline.
    bool polylignes = false;
    // A minimal R12 drawing holding only the sketches added to the document.
    bool r12 = false;
};

// Raises ErreurAutomation when the file cannot be written; the target is
// then left as it was.
void EcrireDxf(const Document& document, const std::string& chemin,
               const OptionsEcriture& options = {});

// Registers DXF drawings as the format of ".dxf" files on `moteur`: OpenDoc6
// reads a drawing into a part document, EnregistrerSous writes it back.
void EnregistrerFormatDxf(Moteur& moteur, OptionsFormat options = {});

// A new stand-in engine that opens and saves DXF drawings.
std::shared_ptr<Application> NouvelleApplication(OptionsFormat options = {});

// For a program that runs the tool on drawings (kestrel-convert), on a
// document of the stand-in engine reached through the CAD interface. Each
// raises ErreurAutomation when the document is not one of the engine's.
//
// The names of the document's sketches (the drawing's layers), in order.
std::vector<std::string> NomsEsquisses(const cad::Ref<cad::IModelDoc2>& document);
// Names `esquisse` `base`, or "base-2", "base-3"... when that name is taken;
// returns the name given.
std::string NommerEsquisse(const cad::Ref<cad::IModelDoc2>& document,
                           const cad::Ref<cad::ISketch>& esquisse, const std::string& base);
// Writes the document as a DXF drawing (see EcrireDxf).
void EnregistrerDessin(const cad::Ref<cad::IModelDoc2>& document, const std::string& chemin,
                       const OptionsEcriture& options = {});

} // namespace kestrel::drawing
