#pragma once
// A batch: many drawings converted with the same options, each by the
// converter itself in a process of its own, a few at a time, with a manifest
// that lets a later run skip what is already done.

#include "app/FenetreConsole.h"
#include "app/Manifeste.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {

// The inputs of a batch cannot make one: missing, or two drawings that would
// be written to the same file.
class ErreurEntreesLot : public std::runtime_error {
  public:
    explicit ErreurEntreesLot(const std::string& texte) : std::runtime_error(texte) {}
};

struct tDessinLot {
    std::string entree; // UTF-8, as found from what the user named
    std::string sortie; // UTF-8, in the output folder
};

// The drawings named by `entrees` (files, or folders searched recursively
// for *.dxf, any case), each given its output in `dossierSortie`: a file's
// own name, a drawing found in a folder its path below that folder. The
// output folder is never searched. In the order of their outputs.
std::vector<tDessinLot> DessinsDuLot(const std::vector<std::string>& entrees,
                                     const std::string& dossierSortie);

struct tOptionsLot {
    std::vector<std::string> entrees;
    std::string dossierSortie;
    std::size_t travaux = 1; // processes at a time
    std::string manifeste;   // JSON lines there; empty: manifeste.csv in the output folder
    std::string executable;  // the converter that converts each drawing
    std::string version;     // part of the options' fingerprint
    std::vector<std::string> argumentsConversion; // handed to each drawing's run
    bool gcode = false; // each drawing's G-code too, beside its output (CheminGcodeLot)
};

// Where a batch writes the G-code of the drawing it writes to `sortie`: the
// same name with the extension .ngc.
std::string CheminGcodeLot(const std::string& sortie);

// Runs the batch; returns the exit code (0 when every drawing is converted
// or unchanged, 1 when any failed). Raises ErreurEntreesLot for the inputs,
// ErreurManifeste or base::ErreurFichier when the manifest cannot be read or
// written (the drawings finished so far keep their rows).
int ExecuterLot(const tOptionsLot& options, FenetreConsole& fenetre);

// What a drawing's run leaves for the batch (the converter's --bilan file).
struct tBilanDessin {
    bool converti = false;
    std::size_t elements = 0;
    bool ecartCertifie = false;
    double ecart = 0;
    std::string message;
};
std::string TexteBilan(const tBilanDessin& bilan);
tBilanDessin LireBilan(const std::string& texte);

} // namespace kestrel
