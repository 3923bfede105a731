#pragma once
// The two commands as the window and kestrel-convert both run them, with the
// CAD switches turned off around them and put back also when they fail.
//
// "Spline to Arcs" after the active document is known: the sketch from the
// selection, the collection of its segments (with progress and the abort
// check), the three CAD switches turned off around the conversion run and back
// on. "Construction soudéee": the feature tree's updating off around the
// weldment construction.

#include "cad/interfaces.h"
#include "run/Passage.h"

#include <string>

namespace kestrel {

// Runs the conversion of the sketch the user means in `document` with
// `reglages`, and returns what it created (`issue` says whether it ran).
// Writes the progress bar and the status line of the installed window (empty
// at the end); sets swSketchSel. The switches turned off are put back on also
// when the run fails; the failure then propagates.
tBilanPassage ConversionEsquisse(const cad::Ref<cad::ISldWorks>& application,
                                 const cad::Ref<cad::IModelDoc2>& document,
                                 const tReglagesPassage& reglages);

// Builds the structural members along the last run's entities with the
// profile file `profil`, the feature tree's updating switched off meanwhile.
// When the construction fails the switch is put back (a failing restore is
// told on Memo2) and the failure propagates.
tBilanSoudure CommandeSoudure(const cad::Ref<cad::IModelDoc2>& document,
                              const std::string& profil);

// Preference toggle of the CAD application switched off during the run.
inline constexpr int kPreferenceConversion = 249;

} // namespace kestrel
