#pragma once
// The conversion run over a sketch and the services it shares with the
// weldment construction: which sketch the user means, the sketch editing
// bracket, the abort check and the number of bi-arcs per spline piece.

#include "cad/interfaces.h"

#include <string>
#include <vector>

namespace kestrel {

// Abort request: set by the window on Escape, cleared on any other key.
extern bool bAbandon;

inline constexpr const char* kTexteConfirmationAbandon =
    "Confirmez-vous l'abandon du traitement ? ";
// Start of the list line that reports a restore of the CAD session (sketch
// editing, creation settings, switches) that failed in turn after a command's
// own error, followed by that failure's text. The command's error itself
// still goes on to its report.
inline constexpr const char* kTexteRetablissementImpossible = "Remise en état impossible : ";

// The sketch the user means, from the selection and the sketch being edited;
// empty when there is none.
cad::Ref<cad::ISketch> EsquisseSelectionnee(const cad::Ref<cad::ISelectionMgr>& selection,
                                            const cad::Ref<cad::ISketchManager>& sketchManager);

// Opens (true) or closes (false) the sketch editing bracket around a run.
void EditionEsquisse(const cad::Ref<cad::ISketchManager>& sketchManager, bool ouverture);

// Called after each item of a long loop: lets the window handle its messages
// and, after Escape, asks the user to confirm. True: stop the loop now.
bool TestAbandon();

// Bi-arcs per polynomial piece: the track bar's position halved (1 to 8).
int NbBiArcs();

// How the spline decoder converts, for every run until changed. With no
// tolerance (0, the default) it keeps the fixed count of NbBiArcs() bi-arcs
// per piece. With a tolerance it fits each whole spline with the fewest arcs
// and lines that stay within that distance of the curve, none shorter than
// longueurMin where the curve allows it (0: no minimum).
struct tModeConversion {
    double tolerance = 0.0;
    double longueurMin = 0.0;
};
extern tModeConversion modeConversion;

// The percentage of `position` out of `dernier`, rounded half to even; 100
// when there is a single item (dernier = 0).
int Pourcentage(int position, int dernier);

// Walks the segments of a sketch, re-creating every line, arc, ellipse, spline
// and parabola in the sketch being edited. When it fails it closes the sketch
// editing and puts the two creation settings back before passing the error on.
void TraiteEntites(const cad::Ref<cad::IModelDoc2>& swModel,
                   const std::vector<cad::Ref<cad::ISketchSegment>>& segments, int dernier);

} // namespace kestrel
