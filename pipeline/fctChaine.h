#pragma once
// The conversion run over a sketch and the services it shares with the
// weldment construction: which sketch the user means, the sketch editing
// bracket, the abort check and the window's number of bi-arcs per spline piece.

#include "cad/interfaces.h"
#include "run/Passage.h"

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

// Bi-arcs per polynomial piece as the window shows them: the track bar's
// position halved (1 to 8). The window puts it in the run's settings.
int NbBiArcs();

// The percentage of `position` out of `dernier`, rounded half to even; 100
// when there is a single item (dernier = 0).
int Pourcentage(int position, int dernier);

// Walks the segments of a sketch, re-creating every line, arc, ellipse, spline
// and parabola in the sketch being edited, as `reglages` say, and returns what
// it created (the run's registries hold the same for the weldment step). When
// it fails it closes the sketch editing and puts the two creation settings
// back before passing the error on.
tBilanPassage TraiteEntites(const cad::Ref<cad::IModelDoc2>& swModel,
                            const std::vector<cad::Ref<cad::ISketchSegment>>& segments,
                            int dernier, const tReglagesPassage& reglages);

} // namespace kestrel
