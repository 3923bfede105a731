#pragma once
// The self-check on a machine with the CAD program: a new part with known
// curves (splines through given points on the front plane, the right plane and
// a plane tilted and off the origin; an ellipse; a line), converted at 2 and 16
// arcs per piece and within a tolerance, every created element read back and
// measured, then the weldment built with a profile of the CAD program's
// library. Each check is written with what was expected and what was found.
//
// It talks to the CAD program through the CAD interface alone, as the window
// does, and runs the same commands (pipeline/Commandes.h): on the stand-in
// engine, through the automation binding, or on the real program. It touches
// no document but the part it creates, which it closes unsaved.

#include "cad/interfaces.h"

#include <string>
#include <vector>

namespace kestrel {

struct tControle {
    std::string nom;
    std::string attendu;
    std::string trouve;
    bool reussi = false;
};

// A point where the CAD program's documentation is silent, and the reading
// this run saw.
struct tLecture {
    std::string sujet;
    std::string lecture;
};

struct tRapportVerification {
    std::string version; // the CAD program's RevisionNumber
    std::vector<tControle> controles;
    std::vector<tLecture> lectures;
    double secondes = 0;
    bool Reussi() const;
    // The plain report, UTF-8, one check per line.
    std::string Texte() const;
};

struct tOptionsVerification {
    // The weldment profile; empty: the first profile file (*.sldlfp) found
    // under `bibliothequeProfils`, the CAD program's library of profiles.
    std::string profil;
    std::string bibliothequeProfils;
};

// Runs the whole check; a failure of the CAD program along the way becomes a
// failed check with its text, and the part is closed all the same. Installs
// its own window seam while it runs.
tRapportVerification Verifier(const cad::Ref<cad::ISldWorks>& application,
                              const tOptionsVerification& options);

// The first profile file under `dossier` (by path order), or empty.
std::string ProfilDeBibliotheque(const std::string& dossier);

} // namespace kestrel
