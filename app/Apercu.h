#pragma once
// The picture of a conversion, for a user to judge it: per converted sketch,
// the source curves, the chain really created (arcs and lines in two
// colours), its junctions, and the deviation from curve to chain as colours
// along the splines, with a legend of the figures. Written as one standalone
// SVG file, one panel per sketch, y up like the drawing.
//
// Three parts: the gathering (app/ApercuCollecte.cpp) reads the source sketch
// and what the run created through the CAD interface into plain values
// (tPanneauApercu); the element geometry (app/ApercuElements.h, over
// geometry/fctDistance.h) measures; the SVG writing (app/ApercuSvg.cpp)
// turns the values into a picture and knows no widget toolkit.

#include "gcode/Trajet.h"
#include "geometry/tVct.h"
#include "run/Passage.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {

// The picture could not be written; carries the French text for the user.
class ErreurApercu : public std::runtime_error {
  public:
    explicit ErreurApercu(const std::string& texte) : std::runtime_error(texte) {}
};

// One created segment as drawn.
struct tElemApercu {
    enum Genre { Arc, Ligne, Autre } genre = Ligne;
    tVct debut{}, fin{}, centre{};
    int sens = 1;            // arcs: +1 counter-clockwise, -1 clockwise (about z)
    std::vector<tVct> trace; // Autre (a copied ellipse or parabola): its points
};

// A short stretch of a source spline between two samples, and the distance
// from the curve to the chain there (the larger of its two ends).
struct tEcartApercu {
    tVct a{}, b{};
    double ecart = 0;
};

struct tPanneauApercu {
    std::string esquisse;                   // source sketch
    std::string convertie;                  // sketch created by the run
    std::vector<std::vector<tVct>> sources; // source curves as fine polylines
    std::vector<tElemApercu> elements;      // what the run created
    std::vector<tVct> jonctions;            // where two created elements meet, and chain ends
    std::vector<tEcartApercu> ecarts;       // along the source splines

    double tolerance = 0;              // 0: the fixed count of arcs per piece
    int arcsParSegment = 0;            // with the fixed count
    std::size_t nbArcs = 0;            // created arcs
    std::size_t nbLignes = 0;          // created lines
    double plusCourt = 0;              // shortest created arc or line (0 when none)
    std::size_t nbSplines = 0;         // splines converted into a chain
    std::size_t nbElementsSplines = 0; // arcs and lines created for them
    // Largest deviation between the splines and their chains: the fit's
    // certified bound within a tolerance, else the largest measured one.
    double ecartMax = 0;
    bool ecartCertifie = false;
    double ecartMesure = 0; // largest of `ecarts`
};

// The G-code program written beside the picture, read back: the path the
// machine will follow, drawn over the source curves of every panel.
struct tTrajetApercu {
    std::string fichier; // the program's file, as the user named it
    gcode::tTrajet trajet;
};

// The top of the colour scale: the tolerance, or the largest measured
// deviation with the fixed count (which has no tolerance).
double HautEchelle(const tPanneauApercu& p);

// The whole SVG document; with `trajet`, a last panel draws the program's
// path read back.
std::string SvgApercu(const std::vector<tPanneauApercu>& panneaux,
                      const tTrajetApercu* trajet = nullptr);

// Writes the SVG document to `chemin` through a temporary file beside it,
// renamed over it when complete: an earlier file there is replaced only by a
// complete picture. Raises ErreurApercu.
void EcrireApercu(const std::string& chemin, const std::vector<tPanneauApercu>& panneaux,
                  const tTrajetApercu* trajet = nullptr);

// The figures of one panel on one line, as kestrel-convert prints them.
std::string ResumeApercu(const tPanneauApercu& p);

// Gathers the panel of the sketch `source` just converted into `convertie`,
// from the run's outcome (what it created for each entity, with its settings).
tPanneauApercu PanneauApercu(const cad::Ref<cad::ISketch>& source,
                             const cad::Ref<cad::ISketch>& convertie, const tBilanPassage& bilan);

} // namespace kestrel
