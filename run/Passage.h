#pragma once
// What one conversion run is given and what it gives back, as plain values.
// Whoever starts a run (the window from its track bar and settings file, the
// converter from its options) fills a tReglagesPassage; the run hands back a
// tBilanPassage that the converter's report and the preview read, so that no
// setting or result travels through a global or a pretend window.

#include "cad/interfaces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {

// How splines are converted. With no tolerance (0) each polynomial piece gets
// a fixed count of bi-arcs; with a tolerance each whole spline is fitted with
// the fewest arcs and lines that stay within that distance of the curve, none
// shorter than longueurMin where the curve allows it (0: no minimum).
// With a tolerance, the limits of the machine that rolls or cuts the elements
// (0: none): no arc below rayonMin where the curve allows it (the arcs it
// forces are counted and said), none sweeping more than angleMax degrees,
// none flatter than rayonMax (a line instead, joined by arcs of that radius).
struct tModeConversion {
    double tolerance = 0.0;
    double longueurMin = 0.0;
    double rayonMin = 0.0;
    double angleMax = 0.0;
    double rayonMax = 0.0;
};

struct tReglagesPassage {
    int nbBiArcs = 1; // bi-arcs per polynomial piece with the fixed count (1 to 8)
    tModeConversion mode;
    // Whether the run keeps the geometry asked for each created segment,
    // which the members' cut list measures. A run that no weldment will
    // follow (the converter without a profile) spares it: 88 bytes a segment.
    bool garderGeometrie = true;
};

// How the sketch conversion command ended.
enum class IssueConversion {
    Convertie,    // the run went through (or was stopped by the user inside the run)
    SansEsquisse, // no sketch found from the selection; nothing was changed
    Abandonnee,   // the user stopped the segment collection; nothing was converted
};

// The chain of a spline fitted within the tolerance, as its result reports
// it.
struct tAjustementEntite {
    // Its elements, its certified deviation, its shortest element and how
    // many elements are below the length floor.
    std::size_t nbElementsChaine = 0;
    double ecartCertifie = 0.0;
    double plusCourt = 0.0;
    std::size_t nbCourts = 0;
    // Its arcs below the minimum radius, the smallest of their radii, and
    // the curve's tightest bend that forced them: where, and its radius.
    std::size_t nbSousRayonMin = 0;
    double rayonMinChaine = 0.0;
    std::size_t nbSurRayonMax = 0; // arcs flatter than the largest radius
    std::array<double, 3> pointSerre{};
    double rayonSerre = 0.0;
    // Where no arc below the minimum radius stays within the tolerance, the
    // chain keeps the radius and strays this far at most (0: it did not).
    double ecartRayonMin = 0.0;
};

// One source entity of the run and what was created for it.
struct tResultatEntite {
    std::string nom;       // the source segment's name
    std::int32_t type = 0; // its segment type code
    // The segments created for it, in creation order; an element is empty
    // where the CAD system created nothing (a zero-length line). The list is
    // the run's own, shared rather than copied: a run creates millions of
    // segments, and a second list of them would cost 16 bytes each.
    std::shared_ptr<const std::vector<cad::Ref<cad::ISketchSegment>>> crees;
    const std::vector<cad::Ref<cad::ISketchSegment>>& Crees() const {
        static const std::vector<cad::Ref<cad::ISketchSegment>> aucun;
        return crees ? *crees : aucun;
    }
    // A spline fitted within the tolerance: its chain's figures; empty
    // otherwise. Held apart: most entities of a large run have none, and
    // the run keeps one result per entity while every created segment is
    // still held.
    std::shared_ptr<const tAjustementEntite> ajustement;
    // A spline the fit within the tolerance could not convert: why (nothing
    // was created for it). Empty otherwise.
    std::string echec;
};

struct tBilanPassage {
    IssueConversion issue = IssueConversion::Convertie;
    tReglagesPassage reglages;
    cad::Ref<cad::ISketch> esquisseSource; // the sketch the user meant
    cad::Ref<cad::ISketch> esquisseCreee;  // the sketch the run created
    std::vector<tResultatEntite> entites;  // in the order of the run
    std::size_t nbSegmentsCrees = 0;       // non-empty created segments

    // Over the splines fitted within the tolerance (all zero with the fixed
    // count, where the run measures nothing: the preview measures).
    std::size_t nbSplinesAjustees = 0;
    std::size_t nbElementsAjustes = 0;
    double ecartCertifie = 0.0;     // largest certified deviation
    double plusCourt = 0.0;         // shortest element (0 when none)
    std::size_t nbCourts = 0;       // elements below the length floor
    std::size_t nbSousRayonMin = 0; // arcs below the minimum radius
    // Splines that keep the minimum radius beyond the tolerance, and the
    // farthest any of them strays.
    std::size_t nbHorsToleranceRayonMin = 0;
    double ecartRayonMin = 0.0;
    std::size_t nbSurRayonMax = 0;   // arcs flatter than the largest radius
    std::size_t nbNonConverties = 0; // splines the fit could not convert
};

// One segment the run created, as the tool asked the CAD system for it: what
// the cut list measures, so that its figures do not depend on the CAD
// program. A line runs from debut to fin; an arc turns about centre from
// debut to fin (sens +1 counter-clockwise about z, -1 clockwise; debut equal
// to fin is the whole circle); a curve the CAD system copied (an ellipse, a
// parabola) is known by its ends and its source's length only.
struct tElementCree {
    // The two small fields side by side: the run keeps one of these per
    // created segment, and apart they took a padded word each.
    enum Genre { Ligne, Arc, Copie } genre = Ligne;
    int sens = 1;
    std::array<double, 3> debut{}, fin{}, centre{};
    double longueur = 0.0; // Copie only
};

// One structural member feature built by the weldment command, and the
// segments it follows.
struct tMembreCree {
    cad::Ref<cad::IFeature> fonction;
    std::vector<cad::Ref<cad::ISketchSegment>> segments;
    // The geometry of those segments, in their order (a segment recorded
    // without it, as none of the tool's entities does, has none here).
    std::vector<tElementCree> elements;
};

struct tBilanSoudure {
    bool construite = false; // false: the profile file was refused
    std::vector<tMembreCree> membres;
};

} // namespace kestrel
