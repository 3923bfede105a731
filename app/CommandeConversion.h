#pragma once
// The steps of the "Spline to Arcs" command after the active document is
// known: the sketch from the selection, the collection of its segments (with
// progress and the abort check), the three CAD switches turned off around the
// conversion run and back on. The window's command and kestrel-convert both
// run the conversion through here.

#include "cad/interfaces.h"

namespace kestrel {

enum class IssueConversion {
    Convertie,    // the run went through (or was stopped by the user inside the run)
    SansEsquisse, // no sketch found from the selection; nothing was changed
    Abandonnee,   // the user stopped the segment collection; nothing was converted
};

// Runs the conversion of the sketch the user means in `document`. Writes the
// progress bar and the status line of the installed window (empty at the end);
// sets swSketchSel. The switches turned off are put back on also when the run
// fails; the failure then propagates.
IssueConversion ConversionEsquisse(const cad::Ref<cad::ISldWorks>& application,
                                   const cad::Ref<cad::IModelDoc2>& document);

// Preference toggle of the CAD application switched off during the run.
inline constexpr int kPreferenceConversion = 249;

} // namespace kestrel
