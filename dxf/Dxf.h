#pragma once
// The project's own DXF layer: ASCII DXF drawings (R12 to R2018) read into
// plain geometric records, and written back without losing anything.
//
// Reading keeps the file's bytes. What the tool does not convert (hatches,
// dimensions, texts, blocks and their references, objects, handles) is never
// re-encoded: writing copies the original bytes and only inserts the new
// layers and entities, and patches the handle seed and the layer count.
//
// A fault in the file structure (no group code where one must be, no end
// marker, binary or non-DXF content) refuses the whole file with ErreurDxf.
// A fault inside one entity (non-finite or absurd number, unreadable value,
// a count given twice or not matching the values present) refuses that
// entity alone: it is listed in Dessin::refus and left out of the geometry,
// and its bytes stay in the file as they were.
//
// Plain standard C++ only: the file-system calls live in Fichier.cpp and,
// for writing, in the base library's atomic writer.

#include "geometry/tVct.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::dxf {

// Points and vectors are the project's one vector type (x, y, z).

class ErreurDxf : public std::runtime_error {
  public:
    explicit ErreurDxf(const std::string& texte) : std::runtime_error(texte) {}
};

// Coordinates and lengths above this are refused: no drawing in any unit is
// a million kilometres wide in millimetres, and below it the cubes taken by
// the spline arithmetic stay far from overflow.
inline constexpr double kValeurMax = 1e12;
// A spline of higher degree is refused (the file format allows any; no CAD
// program writes more than 11).
inline constexpr int kDegreMax = 25;

enum class Genre { Ligne, Arc, Cercle, Ellipse, Spline, Polyligne, Texte, Point, Insert };

struct Sommet {
    tVct p{0, 0, 0};
    double renflement = 0;
};

// One entity the tool reads, in the file's own terms: coordinates as the
// file gives them (object coordinates where DXF says so), angles in degrees
// for arcs and block references, radians for ellipses.
struct Entite {
    Genre genre = Genre::Ligne;
    std::string type;   // "LINE", "LWPOLYLINE", ...
    std::string handle; // empty when the file gives none
    std::string calque; // as in the file (bytes of its code page)
    std::string typeLigne;
    bool papier = false; // paper space
    tVct extrusion{0, 0, 1};
    // Ligne: start, end. Arc, Cercle: centre. Ellipse: centre, major axis.
    // Texte, Point: position. Insert: insertion point.
    std::vector<tVct> points;
    double rayon = 0, angle0 = 0, angle1 = 0; // Arc; Ellipse: ratio in rayon
    // Spline
    int degre = 3, drapeaux = 0;
    std::vector<double> noeuds, poids;
    std::vector<tVct> poles, lissage;
    std::optional<tVct> tangenteDebut, tangenteFin;
    // Polyligne (LWPOLYLINE and POLYLINE with its vertices)
    std::vector<Sommet> sommets;
    bool ferme = false, troisD = false;
    double elevation = 0;
    // Texte: content decoded to UTF-8. Insert: block name (file bytes).
    std::string texte;
    tVct echelle{1, 1, 1};
    double rotation = 0;
    int colonnes = 1, rangees = 1;
    double pasColonnes = 0, pasRangees = 0;

    // "SPLINE (handle 2F)" for messages.
    std::string Nom() const;
};

struct Bloc {
    std::string nom;
    tVct base{0, 0, 0};
    std::vector<Entite> entites;
};

struct Calque {
    std::string nom, typeLigne;
};

// Where the writer inserts or patches, as byte offsets in the original text.
struct Reperes {
    std::size_t finEntites = std::string::npos;    // "0 ENDSEC" of ENTITIES
    std::size_t finCalques = std::string::npos;    // "0 ENDTAB" of the LAYER table
    std::size_t finTypesLigne = std::string::npos; // "0 ENDTAB" of the LTYPE table
    std::size_t finEnTete = std::string::npos;     // "0 ENDSEC" of HEADER
    std::size_t debutEntites = std::string::npos;  // "0 SECTION" of ENTITIES
    std::size_t finFichier = std::string::npos;    // "0 EOF"
    // The value of $HANDSEED, and the entry counts (group 70) of the two
    // tables, as byte ranges [debut, fin) of their value lines.
    std::pair<std::size_t, std::size_t> graine{std::string::npos, 0};
    std::pair<std::size_t, std::size_t> nombreCalques{std::string::npos, 0};
    std::pair<std::size_t, std::size_t> nombreTypesLigne{std::string::npos, 0};
    long long valeurNombreCalques = 0, valeurNombreTypesLigne = 0;
};

struct Dessin {
    // The file as read. A drawing read from a file may let it go once its
    // entities are used (Alleger): the writer then copies from the file,
    // which must still have the same size and fingerprint.
    std::string texte;
    std::string chemin;
    std::size_t taille = 0;
    std::uint64_t empreinte = 0;
    long long dateFichier = 0; // the file's modification time as read
    std::string version;       // $ACADVER, "" without a header (taken as R12)
    std::string codePage;      // $DWGCODEPAGE
    bool finDeLigneCrLf = false;
    std::vector<Calque> calques;
    std::vector<std::string> typesLigne; // names in the LTYPE table
    std::vector<Bloc> blocs;
    std::vector<Entite> entites; // model and paper space, in file order
    std::vector<std::string> refus;
    Reperes reperes;
    std::string tableCalques, tableTypesLigne, espaceObjet; // handles
    std::uint64_t handleMax = 0;                            // largest handle seen, graine included

    // Whether entities carry handles, owners and subclass markers (R13 on).
    bool Moderne() const;
    // Whether texts are UTF-8 (R2007 on) rather than in the code page.
    bool Utf8() const;
    // Text of the file (names, contents) decoded to UTF-8, "\U+XXXX" escapes
    // included; and the other way round, for writing into this drawing.
    std::string Decoder(std::string_view brut) const;
    std::string Encoder(std::string_view utf8) const;
    // Frees the text and the entities of a drawing read from a file.
    void Alleger();
};

// 64-bit FNV-1a of bytes, continued from `h`.
std::uint64_t Empreinte(std::string_view octets, std::uint64_t h = 14695981039346656037ull);

// Reads an ASCII DXF drawing from its bytes. `nom` names the file in
// messages.
Dessin Lire(std::string texte, const std::string& nom);
// Reads the file at `chemin` (ErreurDxf when it cannot be read).
Dessin LireFichier(const std::string& chemin);
// Raises ErreurDxf ("Le dessin d'origine a changé depuis son ouverture")
// unless the file of a drawing read by LireFichier still has the size, the
// modification time and the content it had when read.
void VerifierInchange(const Dessin& d);

// Text conversions used by the reader and the writer.
std::string DecoderTexte(std::string_view brut, bool utf8, std::string_view codePage);
std::string EncoderTexte(std::string_view utf8, bool versUtf8, std::string_view codePage);

} // namespace kestrel::dxf
