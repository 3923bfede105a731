#pragma once
// Writing DXF drawings: a buffered writer of group/value pairs (numbers in
// their shortest exact form), entities in the dialect of the drawing they go
// into, and the assembly of an output from the drawing that was read plus
// what the tool adds.
//
// The bytes go to a base::Destination: on disk, the atomic writer, so that
// nothing reaches the target unless all of it was written. A failure of the
// destination raises its ErreurFichier, any other failure ErreurDxf, both with
// a French message, and the target is left as it was.

#include "base/FichierAtomique.h"
#include "dxf/Dxf.h"

#include <functional>
#include <istream>
#include <memory>

namespace kestrel::dxf {

class Tampon {
  public:
    static constexpr std::size_t kTaille = 1 << 13;
    Tampon(base::Destination& d, bool crlf) : d_(d), crlf_(crlf) { buf_.reserve(kTaille); }
    void Brut(std::string_view octets);
    // Appends up to `n` bytes read from `f` (at most the buffer's size) and
    // returns them: a copy from a file needs no buffer of its own.
    std::string_view Copier(std::istream& f, std::size_t n);
    void Groupe(int code, std::string_view valeur);
    void Groupe(int code, double valeur);
    void Entier(int code, long long valeur);
    void Handle(int code, std::uint64_t h);
    // Writes what is buffered and hands over to Terminer.
    void Finir();

  private:
    void fin();
    void vider();
    base::Destination& d_;
    bool crlf_;
    std::string buf_;
};

std::string Hexa(std::uint64_t h);

struct Dialecte {
    bool moderne = true;      // handles, owners, subclass markers (R13 on)
    std::string proprietaire; // handle of the model space record
    std::string tableCalques, tableTypesLigne;
};

// New entities and table records. Without a buffer it only counts the
// handles it would use, so that $HANDSEED is known before the header is
// written. Names are given in the drawing's bytes (Dessin::Encoder).
class Ecrivain {
  public:
    Ecrivain(Tampon* t, Dialecte d, std::uint64_t premierHandle)
        : t_(t), d_(std::move(d)), h_(premierHandle) {}
    std::uint64_t HandleSuivant() const { return h_; }

    void Ligne(std::string_view calque, std::string_view typeLigne, const tVct& a, const tVct& b);
    // Centre in the object coordinates of `extrusion`, angles in degrees
    // counter-clockwise about it.
    void Arc(std::string_view calque, std::string_view typeLigne, const tVct& centre, double rayon,
             double a0, double a1, const tVct& extrusion);
    void Cercle(std::string_view calque, std::string_view typeLigne, const tVct& centre,
                double rayon, const tVct& extrusion);
    // In a drawing before R13, which has no ELLIPSE, a polyline of arcs
    // within a millionth of the major radius of the ellipse.
    void Ellipse(std::string_view calque, std::string_view typeLigne, const tVct& centre,
                 const tVct& grandAxe, double rapport, double t0, double t1);
    void Spline(std::string_view calque, std::string_view typeLigne, int degre,
                const std::vector<tVct>& poles, const std::vector<double>& noeuds);
    // Vertices in the XY plane at `elevation`; bulges as in LWPOLYLINE.
    void Polyligne(std::string_view calque, std::string_view typeLigne,
                   const std::vector<Sommet>& sommets, bool ferme, double elevation);
    void Texte(std::string_view calque, std::string_view typeLigne, const tVct& p,
               std::string_view texte);
    void Point(std::string_view calque, const tVct& p);
    void RecordCalque(std::string_view nom);
    void RecordTypeLigneCentre();

  private:
    void entete(const char* type, const char* sousClasse, std::string_view calque,
                std::string_view typeLigne);
    void point(int code, const tVct& p);
    Tampon* t_;
    Dialecte d_;
    std::uint64_t h_;
};

struct Ajouts {
    std::vector<std::string> calques; // new layers, in the drawing's bytes
    bool typeLigneCentre = false;     // CENTER must be added to LTYPE
    // Writes the new entities; called twice (counting, then writing) and
    // must make the same calls both times.
    std::function<void(Ecrivain&)> entites;
};

// The drawing as it was read, with the additions.
void EcrireDessin(const Dessin& source, const Ajouts& ajouts, base::Destination& d);
// A minimal R12 drawing holding only the additions.
void EcrireDessinR12(const Ajouts& ajouts, base::Destination& d);
// An empty R2000 drawing to add to, for documents that come from no file.
const Dessin& DessinVide();

} // namespace kestrel::dxf
