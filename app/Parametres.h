#pragma once
// The settings file Kestrel.ini: the four choices the user keeps from one run
// to the next, and one switch beyond them. Read as UTF-16 (with its byte
// order mark, as Notepad's "Unicode" saves), UTF-8 (with or without a mark)
// or, when the bytes are not UTF-8, the ANSI code page (Windows-1252), and
// written back in the encoding it was read in (a new file: UTF-8 without a
// mark; an ANSI file whose new values have no place in the code page: UTF-8
// with a mark). Section and key names compared without regard to case;
// sections, keys and comments the tool does not know are kept when it writes.

#include <string>

namespace kestrel {

struct Parametres {
    int versionSldWks = 4;  // [Connexion] VersionSldWks
    std::string docPart;    // [Connexion] DocPart
    int nbArcsBySpline = 2; // [Conversion] nbArcsBySpline
    // [Conversion] tolerance and longueurMin: read only. A positive tolerance
    // converts each spline within it instead of the track bar's fixed count;
    // absent, or not a positive number, gives 0 (the fixed count).
    // longueurMin: not a number, or negative, gives 0 (no minimum).
    double tolerance = 0.0;
    double longueurMin = 0.0;
    // [Limites] rayonMin, rayonMax and angleMax (degrees): read only, with a
    // tolerance; absent, or not a positive number (angleMax: up to 360;
    // rayonMax: not below rayonMin), gives 0 (no limit). The window is as
    // before without the section.
    double rayonMin = 0.0;
    double rayonMax = 0.0;
    double angleMax = 0.0;
    std::string profilFileName; // [Profil] profilFileName
    // [Connexion] MoteurAutonome: the stand-in engine serves every release.
    // Read only; off unless set to a non-zero number.
    bool moteurAutonome = false;
};

// Reads the file at `chemin`. A missing file, section or key, or an
// integer that does not read as a number, gives the defaults above. Integers
// are decimal or hexadecimal after "0x". Raises std::runtime_error when the
// file exists but cannot be read.
Parametres LireParametres(const std::string& chemin);

// Writes the four choices into the file at `chemin`, creating it when missing
// (sections Connexion, Conversion, Profil in that order) or replacing the
// values in place. The file holds them when this returns; raises
// std::runtime_error with the user's text when it cannot be written.
void EcrireParametres(const std::string& chemin, const Parametres& p);

} // namespace kestrel
