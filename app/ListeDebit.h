#pragma once
// The cut list of a weldment construction, with what a rolling shop needs:
// one piece per created element of each structural member (a shop rolls one
// radius at a time, so every arc of a chain is a rolled piece of its own and
// every line a straight one), with its radius, sweep, length, developed
// length and end cut angles; identical pieces grouped with a quantity; radii
// below the profile's minimum flagged; pieces longer than the stock cut.
//
// Measured on the geometry the tool asked the CAD system for
// (tMembreCree::elements), never on what the CAD program reports: the same
// list on the CAD program, on the stand-in engine and in the converter. No
// widget toolkit here: the converter prints and writes it, the window writes
// it from its system menu.

#include "run/Passage.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

// The list could not be made or written; carries the French text for the user.
class ErreurDebit : public std::runtime_error {
  public:
    explicit ErreurDebit(const std::string& texte) : std::runtime_error(texte) {}
};

// Profile file name → the smallest radius a roll bends it to.
using tTableCintrage = std::vector<std::pair<std::string, double>>;

struct tOptionsDebit {
    double prise = 0.0;            // grip allowance at each end of a rolled piece
    double rayonCintrageMin = 0.0; // for a profile the table does not name (0: none)
    tTableCintrage table;
    double barre = 0.0; // stock length (0: pieces are not cut to it)
};

enum class GenrePiece { Droite, Cintree, Courbe };

// Two ends of pieces closer than this (relative to their distance from the
// origin, at least 1) are one junction.
inline constexpr double kToleranceJonction = 1e-6;
// Pieces whose lengths and radii differ by no more than this (drawing units),
// and whose cut angles by no more than kToleranceAngle degrees, are one.
inline constexpr double kToleranceIdentique = 0.01;
inline constexpr double kToleranceAngle = 0.01;

struct tPieceDebit {
    std::string repere; // "member", "member.piece", with "(part/parts)" when cut to stock
    std::string profil; // the profile's file name
    GenrePiece genre = GenrePiece::Droite;
    double longueur = 0.0;   // along the centreline (the arc's length when rolled)
    double rayon = 0.0;      // rolled: centreline radius
    double balayage = 0.0;   // rolled: sweep, degrees
    double developpee = 0.0; // rolled: length plus a grip at each end; else the length
    // Angle in degrees between the piece's tangent and its neighbour's at
    // each end (0: tangent); none where no other piece ends there, or where
    // either is a copied curve whose tangent the tool does not know.
    std::optional<double> coupeDebut, coupeFin;
    double rayonMin = 0.0; // the profile's minimum rolling radius (0: none known)
    bool sousRayonMin = false;
};

struct tMembreDebit {
    std::string nom;
    std::size_t nbSegments = 0;
    double longueur = 0.0; // along the centreline, all its elements
    std::vector<tPieceDebit> pieces;
};

// Identical pieces (same profile, kind, radius, length, and cut angles in
// either order) with how many and which.
struct tLigneDebit {
    tPieceDebit piece; // the first of them
    std::size_t quantite = 0;
    std::vector<std::string> reperes;
};

// The minimum rolling radius of the profile `profil` (a path or a file
// name): the table's entry for its file name (with or without extension,
// letter case ignored), else options.rayonCintrageMin.
double RayonCintrageMin(const tOptionsDebit& options, const std::string& profil);

// The members of one construction with their pieces. The neighbour of a
// piece's end is the piece of the same member that ends there (the next or
// the previous element of its chain), else the first piece of another member
// of `bilan` that ends there. A piece longer than options.barre is cut into
// equal parts no longer than it (developed length for a rolled piece).
// Raises ErreurDebit when the stock cannot hold two grips.
std::vector<tMembreDebit> MembresDebit(const tBilanSoudure& bilan, const std::string& profil,
                                       const tOptionsDebit& options);

std::vector<tLigneDebit> GrouperPieces(const std::vector<tMembreDebit>& membres);

// One French line per piece below its profile's minimum rolling radius.
std::vector<std::string> AlertesCintrage(const std::vector<tMembreDebit>& membres);

// The list as CSV: UTF-8 with a byte order mark, ';' between fields, one
// header line then one line per group, `virgule` as the decimal separator.
std::string CsvDebit(const std::vector<tLigneDebit>& lignes, char virgule);

// The list as the converter prints it: each member on a line, then the
// grouped pieces in columns.
std::string TexteDebit(const std::vector<tMembreDebit>& membres);

// Writes CsvDebit(GrouperPieces(membres), virgule) to `chemin`, replacing
// the file whole or not at all. Raises base::ErreurFichier.
void EcrireListeDebit(const std::string& chemin, const std::vector<tMembreDebit>& membres,
                      char virgule);

// Reads a table of minimum rolling radii: one "profile;radius" per line
// (',' or a tab also separate; a decimal comma is read after ';' or a tab),
// an optional header line, blank lines and lines starting with '#' skipped.
// Raises ErreurDebit naming the file and line of a fault.
tTableCintrage LireTableCintrage(const std::string& chemin);

} // namespace kestrel
