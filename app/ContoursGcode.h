#pragma once
// The contours a cutting machine follows, gathered from a conversion run:
// the lines and arcs the run created, in its order, plus the lines and arcs
// of the source sketch that it did not re-create. Read through the CAD
// interface alone; the G-code writer (gcode/) never sees a CAD object.

#include "gcode/Gcode.h"
#include "run/Passage.h"

#include <string>
#include <vector>

namespace kestrel {

struct tContoursGcode {
    std::vector<gcode::tContour> contours;
    // What no machine path can be made of: "« name » (kind)", one per entity.
    std::vector<std::string> laisses;
};

// Adds the run's contours to `cible`. Consecutive elements that meet (one's
// end at the other's start or end) make one contour; an element is turned
// round when that joins it to the one before.
void AjouterContours(const tBilanPassage& bilan, tContoursGcode& cible);

} // namespace kestrel
