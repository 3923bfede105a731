// Writing DXF: pairs, entities, and the assembly of an output.
#include "dxf/Ecriture.h"

#include "base/Chemin.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

namespace kestrel::dxf {

namespace {

// The bytes of a small insertion, gathered before they are placed.
class DestinationTexte : public base::Destination {
  public:
    void Ecrire(const char* octets, std::size_t n) override { texte.append(octets, n); }
    void Terminer() override {}
    std::string texte;
};

// Bytes that go nowhere: the counting pass.
class DestinationMuette : public base::Destination {
  public:
    void Ecrire(const char*, std::size_t) override {}
    void Terminer() override {}
};

} // namespace

// Upper-case hexadecimal without prefix or leading zeros, the form handles take in the file: 47
// gives "2F", 0 gives "0". A 64-bit value needs at most 16 digits, so the array cannot run short.
std::string Hexa(std::uint64_t h) {
    char b[20];
    const auto r = std::to_chars(b, b + sizeof b, h, 16);
    std::string s(b, r.ptr);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// ---------------------------------------------------------------- Tampon

void Tampon::vider() {
    d_.Ecrire(buf_.data(), buf_.size());
    buf_.clear();
}

// The size check comes after a whole line has been added, so the buffer may pass kTaille by the
// length of that line before it is emptied.
void Tampon::fin() {
    if (crlf_) {
        buf_ += '\r';
    }
    buf_ += '\n';
    if (buf_.size() >= kTaille) {
        vider();
    }
}

// A piece as large as the buffer goes straight to the destination. What is already buffered must
// go first, or the output would come out of order.
void Tampon::Brut(std::string_view octets) {
    if (octets.size() >= kTaille) {
        vider();
        d_.Ecrire(octets.data(), octets.size());
        return;
    }
    buf_.append(octets);
    if (buf_.size() >= kTaille) {
        vider();
    }
}

// Reads from `f` directly into the buffer, at most kTaille bytes a call, so the caller loops until
// it has its `n`. The view returned points into the buffer and holds only until the next write. It
// is empty when the stream has ended or failed, and a short read leaves no padding because the
// buffer is cut back to what arrived.
std::string_view Tampon::Copier(std::istream& f, std::size_t n) {
    n = std::min(n, kTaille);
    if (buf_.size() + n > kTaille) {
        vider();
    }
    const std::size_t avant = buf_.size();
    buf_.resize(avant + n);
    f.read(buf_.data() + avant, std::streamsize(n));
    const std::size_t lus = std::size_t(std::max<std::streamsize>(f.gcount(), 0));
    buf_.resize(avant + lus);
    return std::string_view(buf_).substr(avant, lus);
}

void Tampon::Groupe(int code, std::string_view valeur) {
    // A value is one line: a line break (or another control character) in it
    // would shift every pair after it, and no reader could open the file.
    const auto controle = std::find_if(valeur.begin(), valeur.end(), [](char c) {
        // The cast matters where char is signed: the bytes of accented letters would be negative
        // there and be taken for control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (controle != valeur.end()) {
        throw ErreurDxf("Valeur impossible à écrire dans un dessin DXF (groupe " +
                        std::to_string(code) + ", caractère de contrôle " +
                        std::to_string(static_cast<unsigned char>(*controle)) + ")");
    }
    char b[16];
    const auto r = std::to_chars(b, b + sizeof b, code);
    // Codes are right-aligned on three columns: 8 gets two spaces before it, 10 one, 210 none. The
    // refusal above comes before this, so a refused value leaves no half-written pair in the
    // buffer.
    for (auto n = r.ptr - b; n < 3; ++n) {
        buf_ += ' ';
    }
    buf_.append(b, r.ptr);
    fin();
    buf_.append(valeur);
    fin();
}

void Tampon::Groupe(int code, double valeur) {
    if (!std::isfinite(valeur)) {
        throw ErreurDxf("Valeur non finie refusée à l'écriture (groupe " + std::to_string(code) +
                        ")");
    }
    // Minus zero compares equal to zero, so this assignment replaces it with plain zero.
    if (valeur == 0) {
        valeur = 0; // no "-0"
    }
    char b[40];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // coordinates lose nothing. That is at most 24 characters, which leaves room for the two that
    // may be added below.
    const auto r = std::to_chars(b, b + sizeof b, valeur);
    std::string_view v(b, std::size_t(r.ptr - b));
    // 5 is written "5" and becomes "5.0", while 2.5 and 1e+20 stay as they are.
    if (v.find_first_of(".en") == std::string_view::npos) {
        // Readers expect a decimal point in a real value.
        *r.ptr = '.';
        *(r.ptr + 1) = '0';
        v = std::string_view(b, std::size_t(r.ptr - b) + 2);
    }
    Groupe(code, v);
}

// Counts and flags come through here because an integer handed to Groupe would pick the overload
// for doubles and be written "1.0".
void Tampon::Entier(int code, long long valeur) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, valeur);
    Groupe(code, std::string_view(b, std::size_t(r.ptr - b)));
}

void Tampon::Handle(int code, std::uint64_t h) {
    Groupe(code, Hexa(h));
}

// To be called once, after the last pair: up to then the end of the output may still sit in the
// buffer.
void Tampon::Finir() {
    vider();
    d_.Terminer();
}

// ---------------------------------------------------------------- Ecrivain

void Ecrivain::entete(const char* type, const char* sousClasse, std::string_view calque,
                      std::string_view typeLigne) {
    // The number is taken before the test for a missing Tampon. The counting pass of EcrireDessin
    // therefore uses up exactly as many handles as the pass that writes, and the older dialect
    // counts them too although it does not write them.
    const std::uint64_t h = h_++;
    if (!t_) {
        return;
    }
    t_->Groupe(0, type);
    if (d_.moderne) {
        t_->Handle(5, h);
        // The owner is left out when the drawing gave no handle for it, rather than written empty.
        if (!d_.proprietaire.empty()) {
            t_->Groupe(330, d_.proprietaire);
        }
        t_->Groupe(100, "AcDbEntity");
    }
    t_->Groupe(8, calque);
    if (!typeLigne.empty()) {
        t_->Groupe(6, typeLigne);
    }
    // The subclass marker closes the common part: the groups the caller writes next belong to that
    // subclass. The older POLYLINE, VERTEX and SEQEND pass null and get none.
    if (d_.moderne && sousClasse) {
        t_->Groupe(100, sousClasse);
    }
}

// The three coordinates are ten codes apart: 11 gives 11, 21, 31 and 210 gives 210, 220, 230. It
// uses t_ unchecked, so callers test it first.
void Ecrivain::point(int code, const tVct& p) {
    t_->Groupe(code, p[0]);
    t_->Groupe(code + 10, p[1]);
    t_->Groupe(code + 20, p[2]);
}

namespace {
// The comparison is exact because (0, 0, 1) is what a reader assumes when group 210 is absent. A
// direction that is merely close to it has to be written.
bool extrusionZ(const tVct& n) {
    return n[0] == 0 && n[1] == 0 && n[2] == 1;
}
} // namespace

void Ecrivain::Ligne(std::string_view calque, std::string_view typeLigne, const tVct& a,
                     const tVct& b) {
    // As in the other entity methods, entete is called even without a Tampon so that the handle is
    // counted; only the geometry is skipped.
    entete("LINE", "AcDbLine", calque, typeLigne);
    if (t_) {
        point(10, a);
        point(11, b);
    }
}

// With an extrusion other than z, `c` must already be in the object coordinates of that direction;
// nothing is converted here.
void Ecrivain::Cercle(std::string_view calque, std::string_view typeLigne, const tVct& c, double r,
                      const tVct& extrusion) {
    entete("CIRCLE", "AcDbCircle", calque, typeLigne);
    if (t_) {
        point(10, c);
        t_->Groupe(40, r);
        if (!extrusionZ(extrusion)) {
            point(210, extrusion);
        }
    }
}

// Angles are in degrees and the arc runs counter-clockwise from `a0` to `a1`, seen against the
// extrusion. A clockwise arc has to come in with its ends exchanged.
void Ecrivain::Arc(std::string_view calque, std::string_view typeLigne, const tVct& c, double r,
                   double a0, double a1, const tVct& extrusion) {
    entete("ARC", "AcDbCircle", calque, typeLigne);
    if (t_) {
        point(10, c);
        t_->Groupe(40, r);
        if (!extrusionZ(extrusion)) {
            point(210, extrusion);
        }
        // Centre, radius and extrusion belong to the circle part of the entity and the two angles
        // to the arc part, so this marker has to stand between them.
        if (d_.moderne) {
            t_->Groupe(100, "AcDbArc");
        }
        t_->Groupe(50, a0);
        t_->Groupe(51, a1);
    }
}

namespace {

// The arcs through the ends and the middle of `n` equal parameter steps of an
// ellipse in the plane z = c[2] (bulges as in a polyline), and how far the
// ellipse strays from them, measured between the three points of each.
struct ArcsEllipse {
    // One vertex for the start of each arc. The end of the last arc is not among them, which suits
    // a closed polyline; an open one needs it added.
    std::vector<Sommet> sommets;
    double ecart = 0;
};

// `grand` is the major axis as a vector from the centre and `rapport` the minor radius over the
// major one. A point at parameter t is the centre plus cos t times `grand` plus sin t times
// `rapport` times `grand` turned a quarter to the left.
ArcsEllipse arcsEllipse(const tVct& c, const tVct& grand, double rapport, double t0,
                        double balayage, int n) {
    auto point = [&](double t) {
        const double co = std::cos(t), si = std::sin(t);
        return tVct{c[0] + co * grand[0] - si * rapport * grand[1],
                    c[1] + co * grand[1] + si * rapport * grand[0], c[2]};
    };
    ArcsEllipse r;
    for (int i = 0; i < n; ++i) {
        const double ta = t0 + balayage * i / n, tb = t0 + balayage * (i + 1) / n;
        const tVct a = point(ta), m = point((ta + tb) / 2), b = point(tb);
        const double ux = a[0] - m[0], uy = a[1] - m[1], vx = b[0] - m[0], vy = b[1] - m[1];
        const double croix = ux * vy - uy * vx;
        // The angle at m between a and b is pi less half the arc's angle.
        const double phi = std::atan2(std::fabs(croix), ux * vx + uy * vy);
        // A bulge is the tangent of a quarter of the arc's angle. For a quarter circle phi is 135
        // degrees, half of 180 - 135 is 22.5 degrees, and the bulge is 0.414. A counter-clockwise
        // piece has a negative cross product at m and gets a positive bulge; three points in line
        // give 0, a straight segment.
        const double renflement = (croix < 0 ? 1 : -1) * std::tan((std::numbers::pi - phi) / 2);
        r.sommets.push_back({a, renflement});
        // The circle through a, m and b, taken about m: the numbers stay
        // those of the piece however far the ellipse is from the origin.
        const double d = 2 * (ux * vy - uy * vx);
        const double nu = ux * ux + uy * uy, nv = vx * vx + vy * vy;
        const double ox = d != 0 ? (vy * nu - uy * nv) / d : 0;
        const double oy = d != 0 ? (ux * nv - vx * nu) / d : 0;
        // m is the origin of this frame, so the distance to the centre is the radius.
        const double rayon = std::hypot(ox, oy);
        const double corde = std::hypot(vx - ux, vy - uy);
        // Eighths of the piece without 0, 0.5 and 1: at those three the arc meets the ellipse by
        // construction and the deviation says nothing.
        for (const double s : {0.125, 0.25, 0.375, 0.625, 0.75, 0.875}) {
            const tVct q = point(ta + (tb - ta) * s);
            const double qx = q[0] - m[0], qy = q[1] - m[1];
            // Straight to the last bit: the distance to the chord's line.
            const double e = d != 0 && std::isfinite(rayon)
                                 ? std::fabs(std::hypot(qx - ox, qy - oy) - rayon)
                                 : std::fabs((qx - ux) * (vy - uy) - (qy - uy) * (vx - ux)) / corde;
            r.ecart = std::max(r.ecart, e);
        }
    }
    return r;
}

} // namespace

void Ecrivain::Ellipse(std::string_view calque, std::string_view typeLigne, const tVct& c,
                       const tVct& grand, double rapport, double t0, double t1) {
    if (!d_.moderne) {
        // R12 has no ELLIPSE: a polyline of arcs that stays within a
        // millionth of the major radius of it.
        double balayage = t1 - t0;
        // An end at or before the start means the curve passes through zero: from 5 to 1 the sweep
        // is -4 + 6.283 = 2.283. Equal ends give a full turn.
        if (balayage <= 0) {
            balayage += 2 * std::numbers::pi;
        }
        const bool fermee = std::fabs(balayage - 2 * std::numbers::pi) < 1e-12;
        const double tolerance = 1e-6 * std::hypot(grand[0], grand[1]);
        // Pieces of at most 45 degrees, and at least four: a full turn starts with 8, a half turn
        // with 4, and a quarter turn is raised from 2 to 4.
        int n = std::max(4, int(std::ceil(balayage / (std::numbers::pi / 4))));
        ArcsEllipse arcs = arcsEllipse(c, grand, rapport, t0, balayage, n);
        // Doubling halves each piece until the deviation fits; the bound on n keeps the loop
        // finite. The count depends on the geometry alone, so the counting pass and the writing
        // pass arrive at the same number of vertices and handles.
        while (!(arcs.ecart <= tolerance) && n < (1 << 16)) {
            n *= 2;
            arcs = arcsEllipse(c, grand, rapport, t0, balayage, n);
        }
        // An open curve still lacks its end point, whose bulge is 0 as no segment leaves it. In a
        // closed one the last bulge serves the segment back to the first vertex.
        if (!fermee) {
            const double co = std::cos(t0 + balayage), si = std::sin(t0 + balayage);
            arcs.sommets.push_back({{c[0] + co * grand[0] - si * rapport * grand[1],
                                     c[1] + co * grand[1] + si * rapport * grand[0], c[2]},
                                    0});
        }
        Polyligne(calque, typeLigne, arcs.sommets, fermee, c[2]);
        return;
    }
    entete("ELLIPSE", "AcDbEllipse", calque, typeLigne);
    if (t_) {
        point(10, c);
        point(11, grand);
        t_->Groupe(40, rapport);
        t_->Groupe(41, t0);
        t_->Groupe(42, t1);
    }
}

void Ecrivain::Spline(std::string_view calque, std::string_view typeLigne, int degre,
                      const std::vector<tVct>& poles, const std::vector<double>& noeuds) {
    entete("SPLINE", "AcDbSpline", calque, typeLigne);
    if (t_) {
        t_->Entier(70, 8);
        t_->Entier(71, degre);
        // The counts announced here must match the lists that follow, and the caller must supply
        // poles + degree + 1 knots: two chained cubic pieces have 7 poles and 11 knots.
        t_->Entier(72, static_cast<long long>(noeuds.size()));
        t_->Entier(73, static_cast<long long>(poles.size()));
        t_->Entier(74, 0);
        for (double k : noeuds) {
            t_->Groupe(40, k);
        }
        for (const auto& p : poles) {
            point(10, p);
        }
    }
}

void Ecrivain::Polyligne(std::string_view calque, std::string_view typeLigne,
                         const std::vector<Sommet>& sommets, bool ferme, double elevation) {
    // The dialect decides how many handles a polyline takes: one as LWPOLYLINE, but the number of
    // vertices plus two as POLYLINE, with its VERTEX entities and SEQEND. In both forms only x and
    // y of the vertices count; the height comes from `elevation`.
    if (d_.moderne) {
        entete("LWPOLYLINE", "AcDbPolyline", calque, typeLigne);
        if (t_) {
            t_->Entier(90, static_cast<long long>(sommets.size()));
            t_->Entier(70, ferme ? 1 : 0);
            if (elevation != 0) {
                t_->Groupe(38, elevation);
            }
            for (const auto& s : sommets) {
                t_->Groupe(10, s.p[0]);
                t_->Groupe(20, s.p[1]);
                // A bulge belongs to the segment that leaves its vertex, so it must follow that
                // vertex's coordinates. Zero is the default and is left out.
                if (s.renflement != 0) {
                    t_->Groupe(42, s.renflement);
                }
            }
        }
        return;
    }
    entete("POLYLINE", nullptr, calque, typeLigne);
    if (t_) {
        // Announces that vertices follow as entities of their own; the SEQEND below ends them.
        t_->Entier(66, 1);
        point(10, {0, 0, elevation});
        t_->Entier(70, ferme ? 1 : 0);
    }
    for (const auto& s : sommets) {
        entete("VERTEX", nullptr, calque, {});
        if (t_) {
            point(10, {s.p[0], s.p[1], elevation});
            if (s.renflement != 0) {
                t_->Groupe(42, s.renflement);
            }
        }
    }
    entete("SEQEND", nullptr, calque, {});
}

// `texte` must already be in the encoding of the target drawing. Groupe raises ErreurDxf if it
// holds a line break or another control character.
void Ecrivain::Texte(std::string_view calque, std::string_view typeLigne, const tVct& p,
                     std::string_view texte) {
    entete("TEXT", "AcDbText", calque, typeLigne);
    if (t_) {
        point(10, p);
        t_->Groupe(40, 2.5);
        t_->Groupe(1, texte);
        if (d_.moderne) {
            // The layout of TEXT has this marker twice, the second time after the content.
            t_->Groupe(100, "AcDbText");
        }
    }
}

void Ecrivain::Point(std::string_view calque, const tVct& p) {
    entete("POINT", "AcDbPoint", calque, {});
    if (t_) {
        point(10, p);
    }
}

void Ecrivain::RecordCalque(std::string_view nom) {
    const std::uint64_t h = h_++;
    if (!t_) {
        return;
    }
    t_->Groupe(0, "LAYER");
    if (d_.moderne) {
        t_->Handle(5, h);
        if (!d_.tableCalques.empty()) {
            t_->Groupe(330, d_.tableCalques);
        }
        t_->Groupe(100, "AcDbSymbolTableRecord");
        t_->Groupe(100, "AcDbLayerTableRecord");
    }
    t_->Groupe(2, nom);
    t_->Entier(70, 0);
    t_->Entier(62, 7);
    // The layer refers to this linetype by name. EcrireDessinR12 defines it in its own LTYPE
    // table, ahead of the layers.
    t_->Groupe(6, "CONTINUOUS");
}

void Ecrivain::RecordTypeLigneCentre() {
    const std::uint64_t h = h_++;
    if (!t_) {
        return;
    }
    t_->Groupe(0, "LTYPE");
    if (d_.moderne) {
        t_->Handle(5, h);
        if (!d_.tableTypesLigne.empty()) {
            t_->Groupe(330, d_.tableTypesLigne);
        }
        t_->Groupe(100, "AcDbSymbolTableRecord");
        t_->Groupe(100, "AcDbLinetypeTableRecord");
    }
    t_->Groupe(2, "CENTER");
    t_->Entier(70, 0);
    t_->Groupe(3, "Center ____ _ ____ _ ____");
    t_->Entier(72, 65);
    t_->Entier(73, 4);
    // Length of the whole pattern, the sum of the elements below without their signs: 12.7 + 2.54
    // + 2.54 + 2.54. Negative elements are gaps. This total and the count in group 73 must follow
    // any change to the list.
    t_->Groupe(40, 20.32);
    for (double l : {12.7, -2.54, 2.54, -2.54}) {
        t_->Groupe(49, l);
        if (d_.moderne) {
            t_->Entier(74, 0);
        }
    }
}

// ---------------------------------------------------------------- assembly

namespace {

// Replaces the bytes [debut, fin) of the original by what `ecrire` writes; equal offsets make it a
// pure insertion.
struct Retouche {
    std::size_t debut, fin;
    std::function<void(Tampon&)> ecrire;
};

// The bytes of the drawing that was read, in order: from memory, or from its
// file when the drawing let its text go, checking that the file is still
// the one that was read.
class Copieur {
  public:
    explicit Copieur(const Dessin& s) : s_(s) {
        // A text shorter than the size recorded at reading means it was let go, and the file has
        // to supply the bytes.
        if (s_.texte.size() != s_.taille) {
            // Unbuffered: the bytes go straight into the writer's buffer.
            f_.rdbuf()->pubsetbuf(nullptr, 0);
            f_.open(base::CheminNatif(s_.chemin), std::ios::binary);
            if (!f_) {
                change();
            }
        }
    }
    // Copies up to `pos`; or only reads past the bytes of a patched value.
    void Jusqua(std::size_t pos, Tampon& t, bool ecrire = true) {
        if (!f_.is_open()) {
            if (ecrire) {
                t.Brut(std::string_view(s_.texte).substr(lu_, pos - lu_));
            }
            lu_ = pos;
            return;
        }
        // Copier may return less than asked for, hence the loop. The fingerprint is carried from
        // piece to piece and comes out as if the file had been hashed in one go.
        while (lu_ < pos && ecrire) {
            const std::string_view morceau = t.Copier(f_, pos - lu_);
            if (morceau.empty()) {
                change();
            }
            h_ = Empreinte(morceau, h_);
            lu_ += morceau.size();
        }
        // Reached only with `ecrire` false, as the loop above otherwise goes on up to `pos`. The
        // skipped bytes must enter the fingerprint too, or it could not match that of the whole
        // file.
        if (lu_ < pos) {
            // A patched value: read past it, for the fingerprint only.
            std::string valeur(pos - lu_, '\0');
            f_.read(valeur.data(), std::streamsize(valeur.size()));
            if (std::size_t(f_.gcount()) != valeur.size()) {
                change();
            }
            h_ = Empreinte(valeur, h_);
            lu_ = pos;
        }
    }
    void Finir(Tampon& t) {
        Jusqua(s_.taille, t);
        if (f_.is_open()) {
            // A byte left over means the file has grown; a different fingerprint means its content
            // has changed. Both are known only once all has been copied, so this must run before
            // the output is finished.
            if (f_.peek() != std::char_traits<char>::eof() || h_ != s_.empreinte) {
                change();
            }
            f_.close(); // before the target may replace it
        }
    }

  private:
    [[noreturn]] void change() const {
        throw ErreurDxf("Le dessin d'origine a changé depuis son ouverture : " + s_.chemin);
    }
    const Dessin& s_;
    std::ifstream f_;
    std::size_t lu_ = 0;
    // The fingerprint of no bytes is the starting value from which the pieces are chained.
    std::uint64_t h_ = Empreinte({});
};

} // namespace

// Runs the additions once without output to count handles, prepares the table records as text,
// then merges a sorted list of patches into a forward copy of the original bytes. `a.entites` is
// called twice, so it must produce the same entities both times.
void EcrireDessin(const Dessin& s, const Ajouts& a, base::Destination& dst) {
    const Dialecte dialecte{s.Moderne(), s.espaceObjet, s.tableCalques, s.tableTypesLigne};
    const bool tableCalques = s.reperes.finCalques != std::string::npos;
    const bool tableTypes = s.reperes.finTypesLigne != std::string::npos;

    // How many handles the additions take, counted from 0: the drawing's own
    // may leave no room above them, and a handle that wrapped round would
    // repeat one of the drawing's.
    Ecrivain compteur(nullptr, dialecte, 0);
    // Linetype, then layers, then entities: the writing below hands out numbers in the same order
    // and under the same conditions, and the ranges computed from these counts rely on it.
    if (a.typeLigneCentre && tableTypes) {
        compteur.RecordTypeLigneCentre();
    }
    if (tableCalques) {
        for (const auto& c : a.calques) {
            compteur.RecordCalque(c);
        }
    }
    const std::uint64_t nTables = compteur.HandleSuivant();
    if (a.entites) {
        a.entites(compteur);
    }
    const std::uint64_t nHandles = compteur.HandleSuivant();
    constexpr std::uint64_t kDernier = ~std::uint64_t(0);
    // Written as a subtraction because the sum could overflow. It leaves room for the new seed as
    // well, which lies one above the last handle given.
    if (s.Moderne() && nHandles > 0 && s.handleMax >= kDernier - nHandles) {
        throw ErreurDxf("Le dessin n'a plus de place pour de nouveaux handles (le plus grand, " +
                        Hexa(s.handleMax) + ", est trop proche de " + Hexa(kDernier) +
                        ") : " + (s.chemin.empty() ? std::string("dessin") : s.chemin));
    }
    const std::uint64_t h0 = s.handleMax + 1;
    const std::uint64_t hEntites = h0 + nTables;
    const std::uint64_t graine = h0 + nHandles;

    // Table records first, as text: they are small.
    DestinationTexte types, calques;
    {
        Tampon t(types, s.finDeLigneCrLf);
        Ecrivain e(&t, dialecte, h0);
        if (a.typeLigneCentre && tableTypes) {
            e.RecordTypeLigneCentre();
        }
        Tampon tc(calques, s.finDeLigneCrLf);
        // Layers go into a text of their own, as their table ends elsewhere in the file, but their
        // numbers continue after the linetype's.
        Ecrivain ec(&tc, dialecte, e.HandleSuivant());
        if (tableCalques) {
            for (const auto& c : a.calques) {
                ec.RecordCalque(c);
            }
        }
        t.Finir();
        tc.Finir();
    }

    std::vector<Retouche> retouches;
    const auto& r = s.reperes;
    const bool nouveauxHandles = graine > h0 && s.Moderne();
    // Where the header has a seed, only its digits are replaced and the line ending stays.
    // Otherwise the variable is added at the end of the header; a drawing without either place
    // gets none.
    if (nouveauxHandles && r.graine.first != std::string::npos) {
        retouches.push_back(
            {r.graine.first, r.graine.second, [&](Tampon& t) { t.Brut(Hexa(graine)); }});
    } else if (nouveauxHandles && r.finEnTete != std::string::npos) {
        retouches.push_back({r.finEnTete, r.finEnTete, [&](Tampon& t) {
                                 t.Groupe(9, "$HANDSEED");
                                 t.Handle(5, graine);
                             }});
    }
    auto compter = [&](std::pair<std::size_t, std::size_t> plage, long long lu,
                       std::size_t presents, std::size_t ajoutes) {
        if (plage.first == std::string::npos || ajoutes == 0) {
            return;
        }
        // The count read is the file's word only: one that is negative or
        // past what a table can hold (a 16-bit value in the format; some
        // writers go past it) gives way to the records present.
        constexpr long long kNombreMax = 1LL << 31;
        // The larger of the two counts is kept: 10 read with 3 records present and 2 added gives
        // 12, while -1 read gives 3 + 2 = 5.
        const long long avant = std::max<long long>(lu >= 0 && lu <= kNombreMax ? lu : 0,
                                                    static_cast<long long>(presents));
        // `avant` and `ajoutes` are captured by value because they end with this call, long before
        // the patch is written.
        retouches.push_back({plage.first, plage.second, [avant, ajoutes](Tampon& t) {
                                 t.Brut(std::to_string(avant + static_cast<long long>(ajoutes)));
                             }});
    };
    if (a.typeLigneCentre && tableTypes) {
        compter(r.nombreTypesLigne, r.valeurNombreTypesLigne, s.typesLigne.size(), 1);
        retouches.push_back(
            {r.finTypesLigne, r.finTypesLigne, [&](Tampon& t) { t.Brut(types.texte); }});
    }
    if (tableCalques && !a.calques.empty()) {
        compter(r.nombreCalques, r.valeurNombreCalques, s.calques.size(), a.calques.size());
        retouches.push_back(
            {r.finCalques, r.finCalques, [&](Tampon& t) { t.Brut(calques.texte); }});
    }
    auto entites = [&](Tampon& t) {
        Ecrivain e(&t, dialecte, hEntites);
        if (a.entites) {
            a.entites(e);
        }
    };
    if (r.finEntites != std::string::npos) {
        retouches.push_back({r.finEntites, r.finEntites, entites});
    } else {
        // A drawing without an ENTITIES section gets a complete one just before its end marker.
        retouches.push_back({r.finFichier, r.finFichier, [&](Tampon& t) {
                                 t.Groupe(0, "SECTION");
                                 t.Groupe(2, "ENTITIES");
                                 entites(t);
                                 t.Groupe(0, "ENDSEC");
                             }});
    }
    // The copy only moves forward, so patches must be in order of offset and must not overlap. A
    // stable sort keeps those at the same offset in the order they were added.
    std::stable_sort(retouches.begin(), retouches.end(),
                     [](const Retouche& x, const Retouche& y) { return x.debut < y.debut; });

    Tampon t(dst, s.finDeLigneCrLf);
    Copieur copie(s);
    for (const auto& x : retouches) {
        copie.Jusqua(x.debut, t);
        x.ecrire(t);
        copie.Jusqua(x.fin, t, false); // the patched value
    }
    // The check of the source comes before t.Finir: if the file has changed, the exception leaves
    // before the destination is told that it is complete.
    copie.Finir(t);
    t.Finir();
}

void EcrireDessinR12(const Ajouts& a, base::Destination& dst) {
    Tampon t(dst, false);
    // This dialect writes no handles, so there is no counting pass and no seed; the starting
    // number given to the Ecrivain below does not reach the file.
    const Dialecte dialecte{false, {}, {}, {}};
    t.Groupe(0, "SECTION");
    t.Groupe(2, "HEADER");
    t.Groupe(9, "$ACADVER");
    t.Groupe(1, "AC1009");
    t.Groupe(9, "$DWGCODEPAGE");
    t.Groupe(3, "ANSI_1252");
    t.Groupe(0, "ENDSEC");
    t.Groupe(0, "SECTION");
    t.Groupe(2, "TABLES");
    t.Groupe(0, "TABLE");
    t.Groupe(2, "LTYPE");
    t.Entier(70, a.typeLigneCentre ? 2 : 1);
    t.Groupe(0, "LTYPE");
    t.Groupe(2, "CONTINUOUS");
    t.Entier(70, 0);
    t.Groupe(3, "Solid line");
    t.Entier(72, 65);
    t.Entier(73, 0);
    t.Groupe(40, 0.0);
    Ecrivain e(&t, dialecte, 1);
    if (a.typeLigneCentre) {
        e.RecordTypeLigneCentre();
    }
    t.Groupe(0, "ENDTAB");
    t.Groupe(0, "TABLE");
    t.Groupe(2, "LAYER");
    // One more than the added layers, for layer "0" written first.
    t.Entier(70, static_cast<long long>(a.calques.size()) + 1);
    e.RecordCalque("0");
    for (const auto& c : a.calques) {
        e.RecordCalque(c);
    }
    t.Groupe(0, "ENDTAB");
    t.Groupe(0, "ENDSEC");
    t.Groupe(0, "SECTION");
    t.Groupe(2, "ENTITIES");
    if (a.entites) {
        a.entites(e);
    }
    t.Groupe(0, "ENDSEC");
    t.Groupe(0, "EOF");
    t.Finir();
}

} // namespace kestrel::dxf
