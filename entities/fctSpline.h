#pragma once

#include "entities/fctEntite.h"
#include "geometry/fctTolerance.h"
#include "run/Passage.h"

#include <array>
#include <deque>

namespace kestrel {

// A spline re-created as bi-arcs: every polynomial piece is sampled at
// nbBiArcs + 1 equally spaced marks (the run's settings) and each pair of
// neighbouring marks is joined by one bi-arc, each element created as an arc
// or a line. When the run's settings give a tolerance, the whole spline is
// fitted instead with the fewest arcs and lines within that tolerance
// (geometry/fctTolerance).
//
// The pieces are read from the CAD system for the decoding and let go after
// it: every entity stays in the run's registry to its end, and a spline of a
// million pieces would keep them all. Only the ratio variant keeps them in
// entSegment, with its marks; ptOnSegment, ptTangte and ptRayon read those.
class tSpline final : public tSketchEntite {
  public:
    tSpline(const std::string& sgName, std::int32_t sgType, double sgLg,
            const tReglagesPassage& reglages)
        : tSketchEntite(sgName, sgType, sgLg), splReglages(reglages) {}
    bool DecodageEntite(const cad::Ref<cad::IModelDoc2>& swModel,
                        const cad::Ref<cad::ISketch>& swSketch,
                        const cad::Ref<cad::ISketchSegment>& skSegment) override;

    // Variant with unequal tangent lengths, weighted by the radii of
    // curvature at the two ends of each interval. Not offered by the window;
    // its segments are recorded in no component.
    bool DecodageEntite_kr(const cad::Ref<cad::IModelDoc2>& swModel,
                           const cad::Ref<cad::ISketch>& swSketch,
                           const cad::Ref<cad::ISketchSegment>& skSegment);

    tVct ptOnSegment(int nSeg, double t) const;
    tVct ptTangte(int nSeg, double t) const;
    double ptRayon(int nSeg, double t) const;

    // The chain of the last decoding within a tolerance (empty after a
    // fixed-count decoding): its elements and figures, for the run's report.
    // Held apart, and only when there is one: every entity of a run lives
    // to its end, and most are fixed-count splines with no chain.
    std::unique_ptr<tChaineArcs> splChaine;
    const tChaineArcs& Chaine() const {
        static const tChaineArcs aucune;
        return splChaine ? *splChaine : aucune;
    }
    // Why the decoding within a tolerance could not convert the spline
    // (nothing was created for it); empty when it was converted.
    std::string splEchec;
    // The settings of the run that created this entity.
    tReglagesPassage splReglages;

  private:
    bool decodageTolerance(const cad::Ref<cad::IModelDoc2>& swModel,
                           const cad::Ref<cad::ISketchSegment>& skSegment);

    // Reads type, name and length, and returns the polynomial pieces'
    // coefficients (sgCoefSW's layout), in a deque that the fixed count
    // empties from the front as it goes.
    std::deque<std::array<double, 12>> lirePieces(const cad::Ref<cad::ISketchSegment>& skSegment);
};

// What the user is told of a spline whose curve bends tighter than the
// minimum radius where no chain through the curve's tangents keeps it: the
// arcs below it, where the curve bends tightest and how tight, in one line
// (the window's list and the converter's error stream).
std::string MessageSousRayonMin(const std::string& nom, std::size_t nbArcs, double rayonChaine,
                                const tVct& ou, double rayonCourbe, double rayonMin);

// What the user is told of a spline whose chain keeps the minimum radius by
// straying beyond the tolerance: where the curve bends tightest, how tight,
// and how far the chain strays at most.
std::string MessageRayonMinHorsTolerance(const std::string& nom, const tVct& ou, double rayonCourbe,
                                         double rayonMin, double ecart, double tolerance);

// What the user is told of a spline that keeps arcs flatter than the largest
// radius (out of its plane, or between breakpoints too close for an arc of
// that radius to turn): how many, the flattest and where it starts.
std::string MessageSurRayonMax(const std::string& nom, std::size_t nbArcs, double rayonChaine,
                               const tVct& debut, double rayonMax);

} // namespace kestrel
