#pragma once
// DXF drawings for the stand-in engine (ASCII DXF, R12 to 2018), read and
// written with dxflib.
//
// How a drawing maps to a part document:
// - one sketch per layer, in the order in which the layers' first model-space
//   entities appear, named after the layer;
// - block references are exploded, with their insertion point, scale and
//   rotation; an entity of a block on layer "0" takes the reference's layer;
// - construction geometry is drawn with a linetype whose name contains
//   "CENTER" or "CONSTRUCTION" (the entity's own, or its layer's);
// - LINE, ARC, CIRCLE, ELLIPSE, SPLINE, TEXT and MTEXT become segments of the
//   matching kind, POINT a sketch point, LWPOLYLINE and POLYLINE lines and arcs
//   (bulges honoured). Other entities (hatches, dimensions, ...) are skipped.
//
// Writing puts every sketch on a layer of its name: lines, arcs and circles,
// ellipses, splines (as chains of cubic Bezier pieces), parabolas (as exact
// quadratic splines), texts and points; construction geometry in linetype
// CENTER. The file is DXF 2000.

#include "cad/autonome/Autonome.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrel::cad::autonome {

// The deviation allowed where a curve must be approximated (rational splines,
// degree above 3), relative to the curve's extent.
inline constexpr double kToleranceApproximation = 1e-7;

struct LectureDxf {
    std::shared_ptr<Document> document;
    // One message per refused entity, naming it and its handle.
    std::vector<std::string> refus;
};

// Raises ErreurAutomation when the file cannot be read or is not ASCII DXF.
LectureDxf LireDxf(const std::shared_ptr<Moteur>& moteur, const std::string& chemin);

// Raises ErreurAutomation when the file cannot be written.
void EcrireDxf(const Document& document, const std::string& chemin);

} // namespace kestrel::cad::autonome
