#pragma once
// The path a program makes the machine follow, read back from its text the
// way a controller reads it: modal motion words (G0 to G3), absolute X/Y,
// arc centres as incremental I/J, G20/G21. A user judges the program by this
// path, not by the contours it was written from: it shows the rounding, the
// arcs cut in two or written as lines, the order of the cuts and the rapid
// moves between them.
//
// Reads what the writer (gcode/Gcode.h) may write, and refuses with the line
// what it does not read rather than drawing a path the machine would not
// follow: incremental coordinates (G91), arcs given by their radius (R),
// arcs outside the plane G17.

#include "gcode/Gcode.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestrel::gcode {

// One move in the plane, in millimetres whatever the program's unit.
struct tMouvement {
    enum Genre { Rapide, Ligne, Arc } genre = Ligne;
    tPoint2 debut, fin;
    tPoint2 centre;          // arcs only
    bool antihoraire = true; // arcs only: G3
};

struct tTrajet {
    std::vector<tMouvement> mouvements; // moves in the plane, in order
    bool pouces = false;                // the program was in inches (G20)
};

// The path of `programme`. Raises ErreurGcode naming the line it could not
// read.
tTrajet LireTrajet(const std::string& programme);

// Length of a move along its path (an arc whose ends meet is a whole circle).
double Longueur(const tMouvement& m);

} // namespace kestrel::gcode
