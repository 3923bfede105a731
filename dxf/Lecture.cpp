// Reading an ASCII DXF drawing: group code / value pairs, sections, tables,
// blocks and the entities the tool uses.
#include "dxf/Dxf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace kestrel::dxf {

namespace {

// Turns the text of a drawing into a Dessin. Flux cuts the text into code / value pairs, Lecteur
// walks the sections and, outside the header, gathers the pairs that follow a group 0 into a
// record, and the per-entity functions fill an Entite from such a record. A fault in the pairs or
// sections throws ErreurDxf and ends the reading, while a Refus concerns one entity or block base
// and ends up as a message in Dessin::refus. Values are views into Dessin::texte, so that text
// must stay in place and unchanged until the reading ends; what is kept is copied or stored as
// byte offsets.
struct Groupe {
    int code = 0;
    std::string_view valeur;
    std::size_t debut = 0;       // offset of the code line
    std::size_t debutValeur = 0; // offset of the value
    std::size_t ligne = 0;       // line number of the code, from 1
};

// Trims spaces and tabs at both ends without copying: the result views the same bytes, so "  10"
// gives a = 2, b = 3 and the two characters "10". A blank string gives an empty view.
std::string_view sansBlancs(std::string_view s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) {
        return {};
    }
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A handle as the drawing gives it, when it is one (one to sixteen
// hexadecimal digits); empty otherwise. Handles kept from the drawing are
// written again as the owners of what the tool adds: anything else there
// would make the output unreadable.
std::string handleLu(std::string_view valeur) {
    const std::string_view h = sansBlancs(valeur);
    // Sixteen hexadecimal digits make 64 bits, the most that the std::uint64_t of hexa() can hold.
    const bool hexa = !h.empty() && h.size() <= 16 && std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    return hexa ? std::string(h) : std::string();
}

// The sizes are compared first, so std::equal cannot run past the end of b.
bool egalSansCasse(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, and a plain char
               // above 127 may be negative; hence the cast.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives a value only if the whole trimmed text is hexadecimal and fits in 64 bits: "1F" gives 31,
// while "1G" stops at the G and gives nullopt, as does a blank text.
std::optional<std::uint64_t> hexa(std::string_view v) {
    v = sansBlancs(v);
    std::uint64_t h = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), h, 16);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) {
        return std::nullopt;
    }
    return h;
}

// The pairs of the file, one at a time, with one pair of look-ahead.
class Flux {
  public:
    // Both arguments are kept by reference and must outlive the Flux. The first pair is read here,
    // so the constructor itself can throw ErreurDxf.
    Flux(const std::string& texte, const std::string& nom) : t_(texte), nom_(nom) {
        // A UTF-8 byte order mark is stepped over, not removed, so the offsets still count from
        // the first byte of the text.
        if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
        }
        avancer();
    }

    bool fini() const { return !courant_; }
    // Call this only when fini() is false: it dereferences the optional without a check.
    const Groupe& courant() const { return *courant_; }
    // Copies the current pair before moving on, and needs fini() to be false. Since the next pair
    // is parsed here, a fault in it is thrown while the current one is being taken.
    Groupe prendre() {
        Groupe g = *courant_;
        avancer();
        return g;
    }
    [[noreturn]] void tronque() const {
        throw ErreurDxf("Le dessin DXF est tronqué (sa fin, EOF, manque) : " + nom_);
    }
    [[noreturn]] void illisible(std::size_t ligne, const std::string& quoi) const {
        throw ErreurDxf("Le dessin DXF est illisible à la ligne " + std::to_string(ligne) + " (" +
                        quoi + ") : " + nom_);
    }
    const std::string& nom() const { return nom_; }

  private:
    // The next line without its end; false at the end of the text.
    bool ligne(std::string_view& l, std::size_t& debut) {
        if (pos_ >= t_.size()) {
            return false;
        }
        debut = pos_;
        const auto fin = t_.find('\n', pos_);
        const std::size_t n = (fin == std::string::npos ? t_.size() : fin) - pos_;
        l = std::string_view(t_).substr(pos_, n);
        // npos + 1 would wrap to 0 and start the text again, so the last line sets pos_ to the
        // size instead.
        pos_ = fin == std::string::npos ? t_.size() : fin + 1;
        if (!l.empty() && l.back() == '\r') {
            l.remove_suffix(1);
        }
        ++ligne_;
        return true;
    }

    // Reads two lines into courant_. A text that ends before a code line is a normal end and
    // empties courant_; one that ends between a code and its value is a truncation.
    void avancer() {
        std::string_view code, valeur;
        std::size_t debut = 0, debutValeur = 0;
        if (!ligne(code, debut)) {
            courant_.reset();
            return;
        }
        // Saved now because reading the value line advances ligne_.
        const std::size_t numero = ligne_;
        const std::string_view c = sansBlancs(code);
        int n = 0;
        const auto r = std::from_chars(c.data(), c.data() + c.size(), n);
        if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size() || n < 0) {
            if (numero == 1 || (numero == 2 && c.empty())) {
                throw ErreurDxf("Le fichier n'est pas un dessin DXF : " + nom_);
            }
            illisible(numero,
                      "code de groupe attendu, « " + std::string(code.substr(0, 40)) + " » trouvé");
        }
        if (!ligne(valeur, debutValeur)) {
            tronque();
        }
        // The value is stored untrimmed, so that debutValeur and its size describe the exact bytes
        // in the text; callers trim where blanks do not matter.
        courant_ = Groupe{n, valeur, debut, debutValeur, numero};
    }

    const std::string& t_;
    const std::string& nom_;
    std::size_t pos_ = 0, ligne_ = 0;
    // Empty once the text is used up.
    std::optional<Groupe> courant_;
};

// An entity refused: the reason, in the user's words.
struct Refus {
    std::string raison;
};

// The value is cut to 32 bytes to keep the message short.
std::string texteGroupe(const Groupe& g) {
    std::string v(sansBlancs(g.valeur).substr(0, 32));
    return "groupe " + std::to_string(g.code) + ", « " + v + " »";
}

// Reads a finite number within ±kValeurMax or throws Refus, so callers need not test for NaN or
// infinity.
double reel(const Groupe& g) {
    std::string_view v = sansBlancs(g.valeur);
    // std::from_chars does not accept a leading '+'.
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
    }
    double d = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    // An out-of-range result is let through here, so that 1e999 is reported below as not finite
    // rather than as unreadable.
    if (v.empty() || r.ptr != v.data() + v.size() ||
        (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        throw Refus{"nombre illisible (" + texteGroupe(g) + ")"};
    }
    // std::from_chars also accepts "inf" and "nan", which the isfinite test turns away.
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(d)) {
        throw Refus{"valeur non finie (" + texteGroupe(g) + ")"};
    }
    if (std::fabs(d) > kValeurMax) {
        throw Refus{"valeur hors limites (" + texteGroupe(g) + ")"};
    }
    return d;
}

// Both bounds are included. The whole text must be an integer: "12.0" stops at the point and is
// refused, as is a number too large for long long.
long long entier(const Groupe& g, long long min, long long max) {
    std::string_view v = sansBlancs(g.valeur);
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
    }
    long long n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) {
        throw Refus{"entier illisible (" + texteGroupe(g) + ")"};
    }
    if (n < min || n > max) {
        throw Refus{"valeur hors limites (" + texteGroupe(g) + ")"};
    }
    return n;
}

// Points given as x (group 10 + k), then y (20 + k) and z (30 + k).
class Points {
  public:
    explicit Points(int x) : x_(x) {}
    // Returns true when the group was one of the three coordinates. An x opens a new point with y
    // = z = 0, and y or z then fills the last point, in either order; with Points(11), groups 11,
    // 21 and 31 give x, y and z. A coordinate that is absent stays 0.
    bool lire(const Groupe& g, std::vector<tVct>& dans) {
        if (g.code == x_) {
            dans.push_back({reel(g), 0, 0});
            return true;
        }
        if (g.code == x_ + 10 || g.code == x_ + 20) {
            if (dans.empty()) {
                throw Refus{"coordonnée sans son x (" + texteGroupe(g) + ")"};
            }
            dans.back()[g.code == x_ + 10 ? 1 : 2] = reel(g);
            return true;
        }
        return false;
    }

  private:
    int x_;
};

// A count announced by the file (group 72, 90, ...), checked against the
// values present once the entity is complete.
// Most elements reserved ahead on the word of a count read from the drawing.
constexpr long long kReserveMax = 1 << 12;

struct Compte {
    const char* quoi;
    // Empty as long as the file has announced nothing, in which case verifier() accepts whatever
    // is present.
    std::optional<long long> annonce;
    void lire(const Groupe& g) {
        if (annonce) {
            throw Refus{std::string("nombre de ") + quoi + " donné deux fois (groupe " +
                        std::to_string(g.code) + ")"};
        }
        // At most 2^40, so the later conversion to std::size_t starts from a non-negative value of
        // bounded size.
        annonce = entier(g, 0, 1LL << 40);
    }
    void verifier(std::size_t present) const {
        if (annonce && std::size_t(*annonce) != present) {
            throw Refus{std::to_string(*annonce) + " " + quoi + " annoncés, " +
                        std::to_string(present) + " présents"};
        }
    }
};

// Exactly one point is expected: none gives "manquant", two or more "répété". Collecting into a
// vector first is what lets the two cases be told apart.
tVct unPoint(const std::vector<tVct>& pts, const char* quoi) {
    if (pts.size() != 1) {
        throw Refus{pts.empty() ? std::string(quoi) + " manquant" : std::string(quoi) + " répété"};
    }
    return pts[0];
}

// Groups every entity may carry; true when `g` was one.
bool commun(Entite& e, const Groupe& g, std::vector<tVct>& extrusion) {
    switch (g.code) {
    case 5:
        e.handle = std::string(sansBlancs(g.valeur));
        return true;
    case 8:
        // The layer name is kept with its blanks, like the names stored by lireTables(), so the
        // two can be compared as they are.
        e.calque = std::string(g.valeur);
        return true;
    case 6:
        e.typeLigne = std::string(sansBlancs(g.valeur));
        return true;
    case 67:
        // Exactly 1 puts the entity in paper space; other values in the 16-bit range are accepted
        // and give false.
        e.papier = entier(g, -32768, 32767) == 1;
        return true;
    default:
        // A temporary is enough because Points holds nothing but the x code: the points being
        // built live in `extrusion`. Groups 210, 220 and 230 are taken here.
        return Points(210).lire(g, extrusion);
    }
}

// Without an extrusion the default of the entity stands. One that is given must be single and
// longer than 1e-12, and is stored without being normalised.
void finirExtrusion(Entite& e, const std::vector<tVct>& extrusion) {
    if (extrusion.empty()) {
        return;
    }
    const tVct n = unPoint(extrusion, "sens d'extrusion");
    if (std::hypot(n[0], n[1], n[2]) < 1e-12) {
        throw Refus{"sens d'extrusion nul"};
    }
    e.extrusion = n;
}

using Groupes = std::vector<Groupe>;

// Reads the kinds described by one or two points and a few numbers. Groups are collected first,
// whatever their order, and what each kind requires is checked at the end.
void lireSimple(Entite& e, const Groupes& gs) {
    std::vector<tVct> ext, p0, p1;
    bool rayon = false;
    for (const auto& g : gs) {
        if (commun(e, g, ext) || Points(10).lire(g, p0) || Points(11).lire(g, p1)) {
            continue;
        }
        switch (g.code) {
        case 40:
            e.rayon = reel(g);
            rayon = true;
            break;
        // Groups 41 and 42 hold an ellipse's start and end parameters, 50 and 51 an arc's angles.
        // Both pairs land in the same two fields without conversion, so a user of these fields
        // must look at genre.
        case 41:
            e.angle0 = reel(g);
            break;
        case 42:
            e.angle1 = reel(g);
            break;
        case 50:
            e.angle0 = reel(g);
            break;
        case 51:
            e.angle1 = reel(g);
            break;
        case 1:
            // Appended rather than assigned, because a long MTEXT arrives in pieces that must be
            // joined in file order.
            e.texte += std::string(g.valeur);
            break;
        case 3:
            if (e.genre == Genre::Texte) {
                e.texte += std::string(g.valeur); // MTEXT continues in groups 3
            }
            break;
        default:
            break;
        }
    }
    finirExtrusion(e, ext);
    // Every kind read here needs exactly one group 10 point. It is points[0]; a line or an ellipse
    // adds a second.
    e.points = {unPoint(p0, "point")};
    switch (e.genre) {
    case Genre::Ligne:
        e.points.push_back(unPoint(p1, "point d'arrivée"));
        break;
    case Genre::Arc:
    case Genre::Cercle:
        // The flag tells a group 40 that was read from the value the field started with.
        if (!rayon || !(e.rayon > 0)) {
            throw Refus{"rayon nul, négatif ou manquant"};
        }
        break;
    case Genre::Ellipse:
        // In DXF this is the end of the major axis relative to the centre, not a point of the
        // drawing; hence the zero length test below.
        e.points.push_back(unPoint(p1, "grand axe"));
        // For an ellipse group 40 is the ratio of minor to major axis. The 1e-9 leaves room for
        // rounding: 1.0000000005 is accepted, and stored as it is, while 1.001 is refused.
        if (!rayon || !(e.rayon > 0) || e.rayon > 1 + 1e-9) {
            throw Refus{"rapport des axes hors de ]0, 1]"};
        }
        if (std::hypot(e.points[1][0], e.points[1][1], e.points[1][2]) == 0) {
            throw Refus{"grand axe nul"};
        }
        break;
    default:
        break;
    }
}

// Poles and fit points go straight into the entity, tangents into lists of their own. If a check
// fails, the half-filled entity is dropped by the catch in lireEntites().
void lireSpline(Entite& e, const Groupes& gs) {
    std::vector<tVct> ext, td, tf;
    Compte nNoeuds{"noeuds", {}}, nPoles{"pôles", {}}, nLissage{"points de lissage", {}};
    bool degre = false;
    for (const auto& g : gs) {
        if (commun(e, g, ext) || Points(10).lire(g, e.poles) || Points(11).lire(g, e.lissage) ||
            Points(12).lire(g, td) || Points(13).lire(g, tf)) {
            continue;
        }
        switch (g.code) {
        case 70:
            // The range takes a 16-bit flag word whether it was written as signed or as unsigned.
            e.drapeaux = int(entier(g, -32768, 65535));
            break;
        case 71:
            if (degre) {
                throw Refus{"degré donné deux fois"};
            }
            e.degre = int(entier(g, 1, kDegreMax));
            degre = true;
            break;
        case 72:
            nNoeuds.lire(g);
            // Room for the knots announced, within reason: a count is
            // outside input, checked only once the knots are read.
            e.noeuds.reserve(std::size_t(std::min(*nNoeuds.annonce, kReserveMax)));
            break;
        case 73:
            nPoles.lire(g);
            e.poles.reserve(std::size_t(std::min(*nPoles.annonce, kReserveMax)));
            break;
        case 74:
            nLissage.lire(g);
            break;
        case 40:
            e.noeuds.push_back(reel(g));
            break;
        case 41: {
            const double w = reel(g);
            if (!(w > 0)) {
                throw Refus{"poids nul ou négatif (" + texteGroupe(g) + ")"};
            }
            e.poids.push_back(w);
            break;
        }
        default:
            break;
        }
    }
    finirExtrusion(e, ext);
    // Checked after the loop because the counts can be compared only once all the values have been
    // read.
    nNoeuds.verifier(e.noeuds.size());
    nPoles.verifier(e.poles.size());
    nLissage.verifier(e.lissage.size());
    // Weights are optional, but if there are some there must be one per pole, since they are
    // matched by position.
    if (!e.poids.empty() && e.poids.size() != e.poles.size()) {
        throw Refus{std::to_string(e.poids.size()) + " poids pour " +
                    std::to_string(e.poles.size()) + " pôles"};
    }
    // An absent tangent is normal and leaves the field alone; a repeated one is refused by
    // unPoint().
    if (!td.empty()) {
        e.tangenteDebut = unPoint(td, "tangente de départ");
    }
    if (!tf.empty()) {
        e.tangenteFin = unPoint(tf, "tangente d'arrivée");
    }
}

// A group 10 opens a vertex, and the y or bulge that follows belongs to the last one opened. The z
// is not given per vertex: group 38 holds one elevation for all.
void lireLwPolyligne(Entite& e, const Groupes& gs) {
    std::vector<tVct> ext, pts;
    Compte nSommets{"sommets", {}};
    for (const auto& g : gs) {
        if (commun(e, g, ext)) {
            continue;
        }
        switch (g.code) {
        case 10:
            e.sommets.push_back({{reel(g), 0, 0}, 0});
            break;
        case 20:
            if (e.sommets.empty()) {
                throw Refus{"coordonnée sans son x (" + texteGroupe(g) + ")"};
            }
            e.sommets.back().p[1] = reel(g);
            break;
        case 42:
            if (e.sommets.empty()) {
                throw Refus{"renflement avant tout sommet"};
            }
            e.sommets.back().renflement = reel(g);
            break;
        case 38:
            e.elevation = reel(g);
            break;
        case 70:
            // Bit 1 of the flags marks a closed polyline; the other bits are ignored.
            e.ferme = entier(g, -32768, 65535) & 1;
            break;
        case 90:
            nSommets.lire(g);
            break;
        default:
            break;
        }
    }
    finirExtrusion(e, ext);
    nSommets.verifier(e.sommets.size());
    // Applied at the end, so that the elevation reaches every vertex wherever group 38 stood in
    // the record.
    for (auto& s : e.sommets) {
        s.p[2] = e.elevation;
    }
}

// Reads the header record only: the vertices follow as VERTEX records, which lireEntites() passes
// to lireSommet(). The flags go back to the caller, who needs them for the vertices and to
// recognise meshes.
void lirePolyligne(Entite& e, const Groupes& gs, int& drapeaux) {
    std::vector<tVct> ext, p;
    for (const auto& g : gs) {
        if (commun(e, g, ext) || Points(10).lire(g, p)) {
            continue;
        }
        if (g.code == 70) {
            drapeaux = int(entier(g, -32768, 65535));
        }
    }
    finirExtrusion(e, ext);
    // Bit 1 means closed and bit 8 a 3D polyline, so flags of 9 set both.
    e.ferme = drapeaux & 1;
    e.troisD = drapeaux & 8;
    // The point of the header serves for its z alone, which is the elevation.
    e.elevation = p.empty() ? 0 : p[0][2];
}

// A vertex of a heavyweight polyline; false for those that are not drawn
// (the frame of a spline-fit polyline).
bool lireSommet(Sommet& s, const Groupes& gs, int drapeauxPolyligne) {
    std::vector<tVct> p;
    int drapeaux = 0;
    for (const auto& g : gs) {
        if (Points(10).lire(g, p)) {
            continue;
        }
        if (g.code == 42) {
            s.renflement = reel(g);
        } else if (g.code == 70) {
            drapeaux = int(entier(g, -32768, 65535));
        }
    }
    s.p = unPoint(p, "sommet");
    // Both marks are needed: bit 4 on the polyline says it was spline-fit, bit 16 on the vertex
    // that it belongs to the control frame. Polyline 4 with vertex 16 gives false, polyline 4 with
    // vertex 8 gives true.
    return !((drapeauxPolyligne & 4) && (drapeaux & 16));
}

// The name of the inserted block is kept in e.texte, untrimmed like Bloc::nom, so that the two can
// be matched.
void lireInsert(Entite& e, const Groupes& gs) {
    std::vector<tVct> ext, p;
    for (const auto& g : gs) {
        if (commun(e, g, ext) || Points(10).lire(g, p)) {
            continue;
        }
        switch (g.code) {
        case 2:
            e.texte = std::string(g.valeur);
            break;
        case 41:
        case 42:
        case 43:
            // Groups 41, 42 and 43 go to indices 0, 1 and 2, the x, y and z scales.
            e.echelle[g.code - 41] = reel(g);
            break;
        case 50:
            e.rotation = reel(g);
            break;
        case 70:
            e.colonnes = int(entier(g, 0, 32767));
            break;
        case 71:
            e.rangees = int(entier(g, 0, 32767));
            break;
        case 44:
            e.pasColonnes = reel(g);
            break;
        case 45:
            e.pasRangees = reel(g);
            break;
        default:
            break;
        }
    }
    finirExtrusion(e, ext);
    // An insertion without a point is placed at the origin, whereas a repeated point is refused.
    e.points = {p.empty() ? tVct{0, 0, 0} : unPoint(p, "point d'insertion")};
    // A count of 0 becomes 1, so the grid of copies has at least one cell.
    e.colonnes = std::max(e.colonnes, 1);
    e.rangees = std::max(e.rangees, 1);
}

// The match is exact and case-sensitive; nullopt means that the entity is not read. LWPOLYLINE and
// POLYLINE give the same Genre, so code that must tell them apart tests Entite::type.
std::optional<Genre> genreDe(std::string_view type) {
    static const std::pair<std::string_view, Genre> kGenres[] = {
        {"LINE", Genre::Ligne},         {"ARC", Genre::Arc},       {"CIRCLE", Genre::Cercle},
        {"ELLIPSE", Genre::Ellipse},    {"SPLINE", Genre::Spline}, {"LWPOLYLINE", Genre::Polyligne},
        {"POLYLINE", Genre::Polyligne}, {"TEXT", Genre::Texte},    {"MTEXT", Genre::Texte},
        {"POINT", Genre::Point},        {"INSERT", Genre::Insert},
    };
    for (const auto& [nom, genre] : kGenres) {
        if (type == nom) {
            return genre;
        }
    }
    return std::nullopt;
}

class Lecteur {
  public:
    // f_ refers to d.texte itself, not to a copy, so the text must already be in `d`.
    Lecteur(Dessin& d, const std::string& nom) : d_(d), f_(d.texte, nom) {}

    // Takes the sections in whatever order they come, until EOF. `premier` stays true until a
    // section has begun, and makes a bad start read as "not a DXF drawing" instead of a damaged
    // one.
    void lire() {
        bool premier = true;
        while (true) {
            if (f_.fini() && premier) {
                throw ErreurDxf("Le fichier n'est pas un dessin DXF (il est vide) : " + f_.nom());
            }
            if (f_.fini()) {
                f_.tronque();
            }
            const Groupe g = f_.prendre();
            // Group 999 is a comment; it may stand between sections, even before the first.
            if (g.code == 999) {
                continue;
            }
            if (g.code == 0 && g.valeur == "EOF") {
                d_.reperes.finFichier = g.debut;
                break;
            }
            if (g.code != 0 || g.valeur != "SECTION") {
                if (premier) {
                    throw ErreurDxf("Le fichier n'est pas un dessin DXF : " + f_.nom());
                }
                f_.illisible(g.ligne, "début de section attendu");
            }
            premier = false;
            if (f_.fini()) {
                f_.tronque();
            }
            const Groupe nom = f_.prendre();
            if (nom.code != 2) {
                f_.illisible(nom.ligne, "nom de section attendu");
            }
            if (nom.valeur == "HEADER") {
                lireEnTete();
            } else if (nom.valeur == "TABLES") {
                lireTables();
            } else if (nom.valeur == "BLOCKS") {
                lireBlocs();
            } else if (nom.valeur == "ENTITIES") {
                // The offset is that of the SECTION record, not of the name that follows it.
                d_.reperes.debutEntites = g.debut;
                d_.reperes.finEntites = lireEntites(&d_.entites);
            } else {
                // Passed over but still read pair by pair, so that its handles count towards
                // handleMax.
                passerSection();
            }
        }
    }

  private:
    // Keeps handleMax at the largest handle met. Group 105 is included because DIMSTYLE entries
    // carry their handle there; a value that is not hexadecimal is ignored.
    void noterHandle(const Groupe& g) {
        if (g.code == 5 || g.code == 105) {
            if (auto h = hexa(g.valeur)) {
                d_.handleMax = std::max(d_.handleMax, *h);
            }
        }
    }

    // The pairs up to the next group 0; the end of the file inside a
    // section is a truncation.
    void enregistrement(Groupes& gs) {
        gs.clear();
        while (true) {
            if (f_.fini()) {
                f_.tronque();
            }
            if (f_.courant().code == 0) {
                return;
            }
            gs.push_back(f_.prendre());
            // Done here rather than where entities are built, so that handles of refused or unread
            // records count too.
            noterHandle(gs.back());
        }
    }

    Groupe zero() {
        if (f_.fini()) {
            f_.tronque();
        }
        Groupe g = f_.prendre();
        if (g.code != 0) {
            f_.illisible(g.ligne, "groupe 0 attendu");
        }
        return g;
    }

    void passerSection() {
        Groupes gs;
        while (true) {
            enregistrement(gs);
            if (zero().valeur == "ENDSEC") {
                return;
            }
        }
    }

    // A group 9 names a variable and the pairs after it are its values, so each value is
    // recognised by the current name and its code together.
    void lireEnTete() {
        std::string_view variable;
        while (true) {
            if (f_.fini()) {
                f_.tronque();
            }
            const Groupe g = f_.prendre();
            if (g.code == 0) {
                if (g.valeur != "ENDSEC") {
                    f_.illisible(g.ligne, "fin de l'en-tête attendue");
                }
                d_.reperes.finEnTete = g.debut;
                return;
            }
            if (g.code == 9) {
                variable = sansBlancs(g.valeur);
            } else if (variable == "$ACADVER" && g.code == 1) {
                d_.version = std::string(sansBlancs(g.valeur));
            } else if (variable == "$DWGCODEPAGE" && g.code == 3) {
                d_.codePage = std::string(sansBlancs(g.valeur));
            } else if (variable == "$HANDSEED" && g.code == 5) {
                // The range of the raw value, end excluded, with any blanks it has; Lire() reads
                // the seed again from it.
                d_.reperes.graine = {g.debutValeur, g.debutValeur + g.valeur.size()};
                // The header does not pass through enregistrement(), so the seed has to be noted
                // explicitly.
                noterHandle(g);
            }
        }
    }

    // `table` holds the name of the table being read and is empty between tables. An entry counts
    // only if its type matches that name.
    void lireTables() {
        Groupes gs;
        std::string_view table;
        enregistrement(gs);
        while (true) {
            const Groupe g = zero();
            if (g.valeur == "ENDSEC") {
                return;
            }
            enregistrement(gs);
            if (g.valeur == "TABLE") {
                table = {};
                // The name is looked for in a pass of its own, so that the second pass can use it
                // even if the handle or count comes before it. The first group 2 wins.
                for (const auto& x : gs) {
                    if (x.code == 2 && table.empty()) {
                        table = sansBlancs(x.valeur);
                    }
                }
                for (const auto& x : gs) {
                    if (x.code == 5 && (table == "LAYER" || table == "LTYPE")) {
                        (table == "LAYER" ? d_.tableCalques : d_.tableTypesLigne) =
                            handleLu(x.valeur);
                    }
                    if (x.code == 70 && (table == "LAYER" || table == "LTYPE")) {
                        (table == "LAYER" ? d_.reperes.nombreCalques
                                          : d_.reperes.nombreTypesLigne) = {
                            x.debutValeur, x.debutValeur + x.valeur.size()};
                        // If nothing can be read, std::from_chars leaves n as it is and the count
                        // is 0. The position of the text is recorded in either case.
                        long long n = 0;
                        const auto v = sansBlancs(x.valeur);
                        std::from_chars(v.data(), v.data() + v.size(), n);
                        (table == "LAYER" ? d_.reperes.valeurNombreCalques
                                          : d_.reperes.valeurNombreTypesLigne) = n;
                    }
                }
            } else if (g.valeur == "ENDTAB") {
                if (table == "LAYER") {
                    // The offset of the ENDTAB record, which is where the entries of the table
                    // end.
                    d_.reperes.finCalques = g.debut;
                } else if (table == "LTYPE") {
                    d_.reperes.finTypesLigne = g.debut;
                }
                table = {};
            } else if (g.valeur == "LAYER" && table == "LAYER") {
                Calque c;
                for (const auto& x : gs) {
                    if (x.code == 2) {
                        c.nom = std::string(x.valeur);
                    } else if (x.code == 6) {
                        c.typeLigne = std::string(sansBlancs(x.valeur));
                    }
                }
                d_.calques.push_back(std::move(c));
            } else if (g.valeur == "LTYPE" && table == "LTYPE") {
                for (const auto& x : gs) {
                    if (x.code == 2) {
                        d_.typesLigne.emplace_back(sansBlancs(x.valeur));
                    }
                }
            } else if (g.valeur == "BLOCK_RECORD" && table == "BLOCK_RECORD") {
                std::string_view nom, handle;
                for (const auto& x : gs) {
                    if (x.code == 2) {
                        nom = sansBlancs(x.valeur);
                    } else if (x.code == 5) {
                        handle = sansBlancs(x.valeur);
                    }
                }
                // The case of this name varies between drawings, hence the comparison that ignores
                // it. The handle is copied only if handleLu() accepts it.
                if (egalSansCasse(nom, "*Model_Space")) {
                    d_.espaceObjet = handleLu(handle);
                }
            }
        }
    }

    // A block is a BLOCK record, its entities and an ENDBLK. The name and base point are read
    // here, and lireEntites() takes the rest.
    void lireBlocs() {
        Groupes gs;
        enregistrement(gs);
        while (true) {
            const Groupe g = zero();
            if (g.valeur == "ENDSEC") {
                return;
            }
            enregistrement(gs);
            if (g.valeur != "BLOCK") {
                continue; // ENDBLK, or stray records between blocks
            }
            Bloc b;
            std::vector<tVct> base;
            for (const auto& x : gs) {
                if (x.code == 2) {
                    b.nom = std::string(x.valeur);
                } else {
                    // Caught group by group, so a bad base coordinate costs the base point but not
                    // the block: its name and entities are still read.
                    try {
                        Points(10).lire(x, base);
                    } catch (const Refus& r) {
                        d_.refus.push_back("BLOCK « " + b.nom + " » refusé : " + r.raison);
                        base.clear();
                    }
                }
            }
            // Without a usable base point, the default of Bloc::base stands.
            if (!base.empty()) {
                b.base = base.front();
            }
            // Consumes the ENDBLK and its groups too, so the loop resumes at the record after the
            // block. An ENDSEC met first is an error, raised inside.
            lireEntites(&b.entites, "ENDBLK");
            d_.blocs.push_back(std::move(b));
        }
    }

    // Entities up to the record `fin` (consumed, with its own groups);
    // returns the offset of that record.
    std::size_t lireEntites(std::vector<Entite>* dest, std::string_view fin = "ENDSEC") {
        Groupes gs;
        enregistrement(gs); // stray groups after the section's name
        std::optional<Entite> poly;
        int drapeauxPoly = 0;
        auto finirPoly = [&] {
            if (poly) {
                dest->push_back(std::move(*poly));
                poly.reset();
            }
        };
        while (true) {
            const Groupe g = zero();
            enregistrement(gs);
            // An embedded object (group 101, R2018 texts) is not the entity's.
            gs.erase(
                std::find_if(gs.begin(), gs.end(), [](const Groupe& x) { return x.code == 101; }),
                gs.end());
            if (g.valeur == fin) {
                // A polyline may still be open when the section or block ends; without this it
                // would be lost.
                finirPoly();
                return g.debut;
            }
            if (g.valeur == "ENDSEC" || g.valeur == "EOF") {
                f_.illisible(g.ligne, "fin de section inattendue");
            }
            if (poly && g.valeur == "VERTEX") {
                try {
                    Sommet s;
                    if (lireSommet(s, gs, drapeauxPoly)) {
                        poly->sommets.push_back(s);
                    }
                } catch (const Refus& r) {
                    d_.refus.push_back(poly->Nom() + " refusée : " + r.raison);
                    // One bad vertex refuses the whole polyline, and the flag makes the vertices
                    // still to come pass silently instead of one message each.
                    poly.reset();
                    ignorerSommets_ = true;
                }
                continue;
            }
            if (g.valeur == "VERTEX" && ignorerSommets_) {
                continue;
            }
            ignorerSommets_ = false;
            // Closes the polyline before the next entity is read, which keeps the entities of
            // `dest` in file order.
            finirPoly();
            const auto genre = genreDe(g.valeur);
            if (!genre) {
                continue; // kept in the file, not read
            }
            Entite e;
            e.genre = *genre;
            e.type = std::string(g.valeur);
            try {
                if (e.type == "POLYLINE") {
                    drapeauxPoly = 0;
                    lirePolyligne(e, gs, drapeauxPoly);
                    // Bits 16 and 64 mark a polygon mesh and a polyface mesh. For flags of 64 the
                    // entity is dropped without a refusal and its VERTEX records are skipped.
                    if (drapeauxPoly & (16 | 64)) {
                        ignorerSommets_ = true; // meshes are not sketch geometry
                        continue;
                    }
                    poly = std::move(e);
                    continue;
                }
                switch (e.genre) {
                case Genre::Spline:
                    lireSpline(e, gs);
                    break;
                case Genre::Polyligne:
                    lireLwPolyligne(e, gs);
                    break;
                case Genre::Insert:
                    lireInsert(e, gs);
                    break;
                default:
                    lireSimple(e, gs);
                    break;
                }
            } catch (const Refus& r) {
                // The refusal may have been thrown before group 5 was reached, so the handle is
                // looked up again to let the message name the entity.
                if (e.handle.empty()) {
                    for (const auto& x : gs) {
                        if (x.code == 5) {
                            e.handle = std::string(sansBlancs(x.valeur));
                        }
                    }
                }
                d_.refus.push_back(e.Nom() + " refusée : " + r.raison);
                // The vertices of a refused polyline follow it and must be skipped with it; for
                // any other type there is nothing to skip.
                ignorerSommets_ = e.type == "POLYLINE";
                continue;
            }
            dest->push_back(std::move(e));
        }
    }

    Dessin& d_;
    Flux f_;
    // True while the VERTEX records met belong to a polyline that was refused or left out; the
    // next record of another kind that starts an entity clears it.
    bool ignorerSommets_ = false;
};

} // namespace

std::string Entite::Nom() const {
    return handle.empty() ? type : type + " (handle " + handle + ")";
}

// Does nothing without a chemin. Afterwards the offsets in reperes refer to a text that is no
// longer held here.
void Dessin::Alleger() {
    if (chemin.empty()) {
        return;
    }
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    std::string().swap(texte);
    std::vector<Entite>().swap(entites);
    std::vector<Bloc>().swap(blocs);
}

// `h` is both the starting value and the running state: passing the result for "ab" with "c" gives
// the same as "abc" in one call. An empty input returns `h` unchanged, and the product wraps
// modulo 2^64.
std::uint64_t Empreinte(std::string_view octets, std::uint64_t h) {
    for (const char c : octets) {
        // Without the cast, a byte such as 0xC3 could be sign-extended and change the upper bits,
        // making the result depend on the platform's char.
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

// Comparing as text works because version codes are "AC" and four digits, so "AC1009" sorts before
// "AC1012". An empty version gives false.
bool Dessin::Moderne() const {
    return version >= "AC1012";
}

bool Dessin::Utf8() const {
    // From AC1021 on, DXF text is written in UTF-8; earlier versions use the drawing's code page.
    return version >= "AC1021";
}

// Takes the text by value and moves it into the Dessin, whose offsets refer to it. ErreurDxf
// passes through to the caller, while refused entities leave a message in the result.
Dessin Lire(std::string texte, const std::string& nom) {
    // Tested before the null bytes, which a binary DXF also contains, so that the user gets the
    // more precise message.
    if (texte.compare(0, 18, "AutoCAD Binary DXF") == 0) {
        throw ErreurDxf("Les fichiers DXF binaires ne sont pas pris en charge : " + nom);
    }
    if (texte.find('\0') != std::string::npos) {
        throw ErreurDxf("Le fichier n'est pas un dessin DXF (il contient des octets nuls) : " +
                        nom);
    }
    Dessin d;
    d.texte = std::move(texte);
    d.taille = d.texte.size();
    const auto nl = d.texte.find('\n');
    // Decided on the first line end alone; nl > 0 protects the index when the text begins with
    // '\n'.
    d.finDeLigneCrLf = nl != std::string::npos && nl > 0 && d.texte[nl - 1] == '\r';
    Lecteur(d, nom).lire();
    // npos marks a drawing whose header gave no $HANDSEED; the empty view then makes hexa() return
    // nullopt.
    if (auto h = hexa(d.reperes.graine.first == std::string::npos
                          ? std::string_view()
                          : std::string_view(d.texte).substr(d.reperes.graine.first,
                                                             d.reperes.graine.second -
                                                                 d.reperes.graine.first))) {
        d.handleMax = std::max(d.handleMax, *h);
    }
    // Runs after the whole file is read, when the version and code page of the header are known.
    // Only texts are decoded: an INSERT keeps its block name in the same field, and it must stay
    // as raw as Bloc::nom.
    auto decoder = [&](std::vector<Entite>& es) {
        for (auto& e : es) {
            if (e.genre == Genre::Texte) {
                e.texte = d.Decoder(e.texte);
            }
        }
    };
    decoder(d.entites);
    for (auto& b : d.blocs) {
        decoder(b.entites);
    }
    return d;
}

} // namespace kestrel::dxf
