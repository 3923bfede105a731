#pragma once
// G-code for cutting machines (plasma, laser, waterjet, router) from contours
// made of lines and circular arcs, in the plane G17, with absolute coordinates
// and arc centres as incremental I/J.
//
// A controller checks every arc it reads: the radius from the centre to the
// start and the radius to the end must agree, and once the numbers are
// rounded to the program's decimals they often do not. So each arc is
// written on the grid of the decimals: its ends rounded, its centre chosen
// among the grid points near the ideal centre so that both radii agree well
// within what the controllers accept, and the arc read back stays within one
// grid step of the intended one. Where no grid centre does, the arc is cut in
// two and tried again; an arc too small or too flat for the grid becomes
// lines.
//
// Knows nothing of CAD: coordinates are plain numbers in millimetres.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::gcode {

struct tPoint2 {
    double x = 0.0, y = 0.0;
};

// A line, or an arc from debut to fin around centre, counter-clockwise (G3)
// or clockwise (G2).
struct tElement {
    bool arc = false;
    tPoint2 debut, fin;
    tPoint2 centre;          // arcs only
    bool antihoraire = true; // arcs only
};

// Elements that follow one another: each starts where the one before ends.
// A gap larger than a grid step starts a new cut (a rapid move).
using tContour = std::vector<tElement>;

enum class Dialecte { LinuxCnc, Grbl };

struct tOptionsGcode {
    Dialecte dialecte = Dialecte::LinuxCnc;
    bool pouces = false;     // G20: the millimetres are written in inches
    int decimales = 4;       // 1 to 6
    double avance = 0.0;     // feed per minute in the program's unit; 0: kAvanceMm / kAvancePouces
    std::string outilMarche; // written before each contour (empty: none)
    std::string outilArret;  // written after each contour (empty: none)
    std::optional<double> zSurete; // in the program's unit; needed by zCoupe
    std::optional<double> zCoupe;
};

constexpr double kAvanceMm = 1000.0;
constexpr double kAvancePouces = 40.0;
constexpr int kDecimalesMin = 1;
constexpr int kDecimalesMax = 6;

// What the program holds.
struct tBilanGcode {
    std::size_t nbContours = 0;     // cuts, each after a rapid move
    std::size_t nbArcs = 0;         // G2/G3 blocks
    std::size_t nbLignes = 0;       // G1 blocks in the plane
    std::size_t nbArcsEnLignes = 0; // source arcs written (in whole or in part) as lines
    std::size_t nbArcsCoupes = 0;   // source arcs written as more than one block
};

// Invalid options or coordinates out of reach; the text is the user's.
class ErreurGcode : public std::runtime_error {
  public:
    explicit ErreurGcode(const std::string& texte) : std::runtime_error(texte) {}
};

// The options as the user gave them are valid, or ErreurGcode says why.
void VerifierOptions(const tOptionsGcode& options);

// The whole program. Contours are cut in the order of the nearest next start
// from the origin (ties in the order given). Raises ErreurGcode.
std::string ProgrammeGcode(const std::vector<tContour>& contours, const tOptionsGcode& options,
                           tBilanGcode* bilan = nullptr);

} // namespace kestrel::gcode
