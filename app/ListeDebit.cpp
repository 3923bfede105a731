/*
 * Turns the members of a weldment run into a cut list and writes it as CSV or as console text.
 * MembresDebit measures every created element, finds the angle at each junction, checks the
 * bending radius and splits pieces longer than the stock bar. GrouperPieces then merges identical
 * pieces into lines with a quantity, and both CsvDebit and TexteDebit format those lines through
 * the same helper. The bending table is read separately by LireTableCintrage and reaches
 * MembresDebit through its options. No state is kept between calls: each stage works on the value
 * the previous one returned.
 */
#include "app/ListeDebit.h"

#include "base/Chemin.h"
#include "base/FichierAtomique.h"
#include "geometry/fctDistance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <locale>
#include <numbers>
#include <sstream>

namespace kestrel {

namespace {

// Angles are held in radians while measuring, since an arc's length is radius times sweep; this
// factor converts them where they enter a piece or a cut.
constexpr double kDegres = 180.0 / std::numbers::pi;

// A created element measured: its length, and for an arc its radius and
// sweep (radians); its unit tangents at both ends in its direction of
// travel, where the tool knows them.
struct tMesure {
    tElementCree e;
    double longueur = 0, rayon = 0, balayage = 0;
    // Left empty when the element is degenerate or its shape is unknown; coupe then gives no angle
    // instead of a false one.
    std::optional<tVct> tangenteDebut, tangenteFin;
};

tVct unitaire(const tVct& v) {
    // Needs a non-zero vector: there is no test here, and a zero length would give NaN components.
    const double n = std::hypot(v[0], v[1], v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The tangent of an arc at `p` in its direction: the radius turned a quarter
// turn about z, left for counter-clockwise.
tVct tangenteArc(const tElementCree& e, const tVct& p) {
    // With the centre at the origin and p at (1, 0), r is (1, 0): sens 1 gives the tangent (0, 1),
    // sens -1 gives (0, -1). The z part is dropped, so the arc is taken to lie parallel to the xy
    // plane.
    const tVct r = unitaire({p[0] - e.centre[0], p[1] - e.centre[1], 0});
    return {-e.sens * r[1], e.sens * r[0], 0};
}

tMesure mesurer(const tElementCree& e) {
    tMesure m;
    m.e = e;
    switch (e.genre) {
    case tElementCree::Ligne: {
        const tVct d{e.fin[0] - e.debut[0], e.fin[1] - e.debut[1], e.fin[2] - e.debut[2]};
        m.longueur = std::hypot(d[0], d[1], d[2]);
        // A line of zero length has no direction; the test also keeps unitaire from dividing by
        // zero.
        if (m.longueur > 0) {
            m.tangenteDebut = m.tangenteFin = unitaire(d);
        }
        break;
    }
    case tElementCree::Arc:
        m.rayon = std::hypot(e.debut[0] - e.centre[0], e.debut[1] - e.centre[1],
                             e.debut[2] - e.centre[2]);
        m.balayage = BalayageArc(e.centre, e.debut, e.fin, e.sens);
        // The sweep must still be in radians here: radius 100 over a quarter turn, about 1.5708,
        // gives a length of about 157.08.
        m.longueur = m.rayon * m.balayage;
        if (m.rayon > 0) {
            m.tangenteDebut = tangenteArc(e, e.debut);
            m.tangenteFin = tangenteArc(e, e.fin);
        }
        break;
    // A copied curve brings its own length and no tangents, so the cuts at its ends stay blank,
    // and so does the cut of a neighbour measured against it.
    case tElementCree::Copie:
        m.longueur = e.longueur;
        break;
    }
    return m;
}

bool memePoint(const tVct& a, const tVct& b) {
    // The tolerance is absolute within a distance of 1 from the origin and grows with the distance
    // of `a` beyond it, because rounding errors grow with the coordinates.
    const double echelle = std::max({1.0, std::hypot(a[0], a[1], a[2])});
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= kToleranceJonction * echelle;
}

// Where an element's end is, which end, and the direction that goes from the
// junction into the element (the tangent at its start, the reverse tangent
// at its end).
struct tBout {
    std::size_t membre, element;
    bool fin;
};

const tVct& point(const tMesure& m, bool fin) {
    return fin ? m.e.fin : m.e.debut;
}

std::optional<tVct> versInterieur(const tMesure& m, bool fin) {
    const auto& t = fin ? m.tangenteFin : m.tangenteDebut;
    if (!t) {
        return std::nullopt;
    }
    // At the end of an element the travel tangent points out of it, so it is reversed; at the
    // start it already points inwards.
    return fin ? tVct{-(*t)[0], -(*t)[1], -(*t)[2]} : *t;
}

// The cut angle at one end of element `b`: against the same member's
// element that ends there, else the first other member's.
std::optional<double> coupe(const std::vector<std::vector<tMesure>>& mesures, const tBout& b) {
    const tMesure& m = mesures[b.membre][b.element];
    const tVct& p = point(m, b.fin);
    std::optional<tBout> voisin;
    const auto essayer = [&](std::size_t k, std::size_t j) {
        for (const bool fin : {false, true}) {
            // Excludes this very end, not the whole element: the other end of the same element may
            // match, which is how a full circle finds itself as its neighbour.
            const bool luiMeme = k == b.membre && j == b.element && fin == b.fin;
            // The first match wins. Once `voisin` is set, later calls change nothing, so the order
            // of the searches below is the order of preference.
            if (!luiMeme && !voisin && memePoint(point(mesures[k][j], fin), p)) {
                voisin = tBout{k, j, fin};
            }
        }
    };
    const auto chercher = [&](std::size_t k) {
        for (std::size_t j = 0; j < mesures[k].size() && !voisin; ++j) {
            essayer(k, j);
        }
    };
    // Along a chain the neighbour is the next or the previous element: try
    // them before the whole member, which a closed chain or a circle needs.
    const std::size_t n = mesures[b.membre].size();
    if (b.fin && b.element + 1 < n) {
        essayer(b.membre, b.element + 1);
    }
    if (!b.fin && b.element > 0) {
        essayer(b.membre, b.element - 1);
    }
    chercher(b.membre);
    // Reached with no neighbour when this is a free end of its own member. The other members are
    // searched in creation order, and the first one with an end at this point is used.
    for (std::size_t k = 0; k < mesures.size() && !voisin; ++k) {
        if (k != b.membre) {
            chercher(k);
        }
    }
    if (!voisin) {
        return std::nullopt;
    }
    // Leaving this piece through the junction, then entering the neighbour.
    const auto entree = versInterieur(m, b.fin);
    const auto suite = versInterieur(mesures[voisin->membre][voisin->element], voisin->fin);
    if (!entree || !suite) {
        return std::nullopt;
    }
    // `entree` points into this piece, so its opposite is the direction of travel when leaving it.
    // Both vectors then follow one path through the junction, and a smooth passage gives 0 rather
    // than 180.
    const tVct u{-(*entree)[0], -(*entree)[1], -(*entree)[2]};
    const tVct& v = *suite;
    const double produit = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const tVct c{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The angle is the whole change of direction, from 0 to 180 degrees: leaving along (1, 0, 0)
    // and entering along (0, 1, 0) gives a product of 0 and a cross length of 1, hence 90. Unlike
    // acos, atan2 stays accurate near 0 and accepts a product that rounding has pushed past 1.
    return std::atan2(std::hypot(c[0], c[1], c[2]), produit) * kDegres;
}

std::string nomFichier(const std::string& chemin) {
    // Both separators are accepted whatever the system, since profile paths may be written with
    // backslashes.
    const auto s = chemin.find_last_of("/\\");
    return s == std::string::npos ? chemin : chemin.substr(s + 1);
}

std::string minuscules(std::string t) {
    for (char& c : t) {
        // Only ASCII letters change. The bytes of accented UTF-8 characters stay as they are, so
        // accented capitals do not match their small letters.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return t;
}

std::string nombre(double x, int decimales, char virgule) {
    std::ostringstream o;
    // The classic locale guarantees a point and no digit grouping, so the replacement below
    // touches nothing but the decimal separator.
    o.imbue(std::locale::classic());
    // Rounding residue under 0.5e-6 is written as plain zero, which also removes the sign of a
    // negative zero.
    o << std::fixed << std::setprecision(decimales) << (std::fabs(x) < 0.5e-6 ? 0.0 : x);
    std::string t = o.str();
    std::replace(t.begin(), t.end(), '.', virgule);
    return t;
}

// The parts a piece is cut into so that none is longer than the stock.
std::size_t nombreParties(const tPieceDebit& p, const tOptionsDebit& o) {
    // A bar length of zero or less means that no stock length applies, and the piece stays whole.
    if (o.barre <= 0) {
        return 1;
    }
    // A bent piece needs extra material at both ends for the machine to hold; other kinds need
    // none.
    const double grips = p.genre == GenrePiece::Cintree ? 2 * o.prise : 0.0;
    if (p.longueur + grips <= o.barre) {
        return 1;
    }
    // Without this test the division below would have a zero or negative divisor.
    if (o.barre <= grips) {
        throw ErreurDebit("Une barre de " + nombre(o.barre, 3, '.') +
                          " ne peut pas porter les deux prises de cintrage (" +
                          nombre(o.prise, 3, '.') +
                          " chacune) : choisissez une barre plus longue ou une prise plus courte.");
    }
    // Each part carries its own grips, so only the remainder of the bar is usable. With a bar of
    // 6000 and grips of 250, a bent piece of 11500 needs 11500 / 5500, rounded up to 3 parts.
    return static_cast<std::size_t>(std::ceil(p.longueur / (o.barre - grips)));
}

bool proches(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

bool memesCoupes(const std::optional<double>& a, const std::optional<double>& b) {
    // Two missing angles are equal, but a missing one differs from a cut of 0 degrees.
    return a.has_value() == b.has_value() && (!a || proches(*a, *b, kToleranceAngle));
}

bool identiques(const tPieceDebit& a, const tPieceDebit& b) {
    // The sweep needs no test of its own: for a bent piece it follows from the length and the
    // radius, which are both compared.
    if (a.profil != b.profil || a.genre != b.genre ||
        !proches(a.longueur, b.longueur, kToleranceIdentique) ||
        !proches(a.rayon, b.rayon, kToleranceIdentique)) {
        return false;
    }
    // A piece turned end for end is the same piece.
    return (memesCoupes(a.coupeDebut, b.coupeDebut) && memesCoupes(a.coupeFin, b.coupeFin)) ||
           (memesCoupes(a.coupeDebut, b.coupeFin) && memesCoupes(a.coupeFin, b.coupeDebut));
}

std::string genre(GenrePiece g) {
    switch (g) {
    case GenrePiece::Droite:
        return "droite";
    case GenrePiece::Cintree:
        return "cintrée";
    case GenrePiece::Courbe:
        return "courbe";
    }
    return "";
}

std::string champCsv(const std::string& t) {
    // Fields are quoted only when a separator, quote or line break demands it; quotes inside are
    // doubled, so a"b becomes "a""b".
    if (t.find_first_of(";\"\r\n") == std::string::npos) {
        return t;
    }
    std::string r = "\"";
    for (const char c : t) {
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return r + "\"";
}

std::string reperes(const tLigneDebit& l) {
    std::string r;
    for (const auto& n : l.reperes) {
        r += (r.empty() ? "" : ", ") + n;
    }
    return r;
}

// The figures of a group as text, in the CSV's column order after the marks
// and quantity: kind, radius, sweep, length, developed length, two cuts,
// minimum radius, remark. Empty where a figure does not apply.
std::vector<std::string> figures(const tPieceDebit& p, char virgule) {
    const bool cintree = p.genre == GenrePiece::Cintree;
    const auto angle = [&](const std::optional<double>& a) {
        return a ? nombre(*a, 2, virgule) : std::string();
    };
    return {genre(p.genre),
            cintree ? nombre(p.rayon, 3, virgule) : "",
            cintree ? nombre(p.balayage, 3, virgule) : "",
            nombre(p.longueur, 3, virgule),
            nombre(p.developpee, 3, virgule),
            angle(p.coupeDebut),
            angle(p.coupeFin),
            p.rayonMin > 0 ? nombre(p.rayonMin, 3, virgule) : "",
            p.sousRayonMin ? "sous le rayon de cintrage minimal" : ""};
}

} // namespace

double RayonCintrageMin(const tOptionsDebit& options, const std::string& profil) {
    const std::string nom = minuscules(nomFichier(profil));
    // Only the last extension is removed, so "tube.20.sldlfp" can be found under "tube.20" as well
    // as under its full name.
    const auto point = nom.rfind('.');
    const std::string sansExtension = point == std::string::npos ? nom : nom.substr(0, point);
    for (const auto& [cle, rayon] : options.table) {
        const std::string c = minuscules(cle);
        // The first matching entry wins over later duplicates. An entry of 0 also counts as found:
        // it switches the radius check off for that profile instead of falling back to the general
        // minimum.
        if (c == nom || c == sansExtension) {
            return rayon;
        }
    }
    return options.rayonCintrageMin;
}

std::vector<tMembreDebit> MembresDebit(const tBilanSoudure& bilan, const std::string& profil,
                                       const tOptionsDebit& options) {
    // All members are measured before any piece is built, because a cut may depend on an element
    // of a member that comes later.
    std::vector<std::vector<tMesure>> mesures;
    for (const tMembreCree& m : bilan.membres) {
        mesures.emplace_back();
        for (const tElementCree& e : m.elements) {
            mesures.back().push_back(mesurer(e));
        }
    }
    const double rayonMin = RayonCintrageMin(options, profil);
    std::vector<tMembreDebit> r;
    for (std::size_t k = 0; k < bilan.membres.size(); ++k) {
        tMembreDebit membre;
        membre.nom = bilan.membres[k].fonction ? bilan.membres[k].fonction->Name() : "";
        membre.nbSegments = bilan.membres[k].segments.size();
        const std::size_t n = mesures[k].size();
        for (std::size_t j = 0; j < n; ++j) {
            const tMesure& m = mesures[k][j];
            membre.longueur += m.longueur;
            tPieceDebit p;
            p.repere = n > 1 ? membre.nom + "." + std::to_string(j + 1) : membre.nom;
            p.profil = nomFichier(profil);
            p.genre = m.e.genre == tElementCree::Ligne ? GenrePiece::Droite
                      : m.e.genre == tElementCree::Arc ? GenrePiece::Cintree
                                                       : GenrePiece::Courbe;
            p.longueur = m.longueur;
            // Cuts are taken on the whole element, before any split to stock, since only its real
            // ends meet a neighbour.
            p.coupeDebut = coupe(mesures, {k, j, false});
            p.coupeFin = coupe(mesures, {k, j, true});
            p.rayonMin = rayonMin;
            if (p.genre == GenrePiece::Cintree) {
                p.rayon = m.rayon;
                p.balayage = m.balayage * kDegres;
                p.sousRayonMin = rayonMin > 0 && m.rayon < rayonMin;
            }
            // Kind and full length must be set by now, as nombreParties reads both.
            const std::size_t parties = nombreParties(p, options);
            p.longueur /= double(parties);
            p.balayage /= double(parties);
            // Computed after the division, so that each part gets both grips. The piece of 11500
            // cut in 3 gives parts of 3833.333, each with a developed length of 4333.333 when the
            // grip is 250.
            p.developpee = p.longueur + (p.genre == GenrePiece::Cintree ? 2 * options.prise : 0);
            for (std::size_t i = 0; i < parties; ++i) {
                tPieceDebit q = p;
                if (parties > 1) {
                    // Inner cuts of a piece cut to stock are square: the
                    // parts meet end to end on one tangent.
                    q.repere += " (" + std::to_string(i + 1) + "/" + std::to_string(parties) + ")";
                    q.coupeDebut = i == 0 ? p.coupeDebut : 0.0;
                    q.coupeFin = i + 1 == parties ? p.coupeFin : 0.0;
                }
                membre.pieces.push_back(std::move(q));
            }
        }
        r.push_back(std::move(membre));
    }
    return r;
}

std::vector<tLigneDebit> GrouperPieces(const std::vector<tMembreDebit>& membres) {
    std::vector<tLigneDebit> lignes;
    for (const auto& m : membres) {
        for (const auto& p : m.pieces) {
            // Each piece is compared with the first piece of a line, not the latest, so small
            // differences within tolerance cannot add up along a group. That first piece also
            // supplies the figures shown, and lines keep the order of first appearance.
            const auto l = std::find_if(lignes.begin(), lignes.end(), [&](const tLigneDebit& l) {
                return identiques(l.piece, p);
            });
            if (l == lignes.end()) {
                lignes.push_back({p, 1, {p.repere}});
            } else {
                ++l->quantite;
                l->reperes.push_back(p.repere);
            }
        }
    }
    return lignes;
}

std::vector<std::string> AlertesCintrage(const std::vector<tMembreDebit>& membres) {
    std::vector<std::string> r;
    for (const auto& m : membres) {
        for (const auto& p : m.pieces) {
            // One message per part: a bent element split into three for the stock gives three
            // warnings, each with its own mark.
            if (p.sousRayonMin) {
                r.push_back("La pièce " + p.repere + " est cintrée au rayon " +
                            nombre(p.rayon, 3, '.') + ", sous le rayon de cintrage minimal " +
                            nombre(p.rayonMin, 3, '.') + " du profil " + p.profil + ".");
            }
        }
    }
    return r;
}

std::string CsvDebit(const std::vector<tLigneDebit>& lignes, char virgule) {
    // The byte order mark lets spreadsheets recognise UTF-8. With semicolons between fields, a
    // decimal comma needs no quotes. The twelve titles must stay in step with the marks, quantity
    // and profile written below, followed by the nine values of `figures`.
    std::string t = "\xEF\xBB\xBF"
                    "Repères;Quantité;Profil;Genre;Rayon;Angle balayé (°);Longueur;"
                    "Longueur développée;Coupe au début (°);Coupe à la fin (°);"
                    "Rayon de cintrage minimal;Remarque\r\n";
    for (const auto& l : lignes) {
        t += champCsv(reperes(l)) + ";" + std::to_string(l.quantite) + ";" +
             champCsv(l.piece.profil);
        for (const auto& f : figures(l.piece, virgule)) {
            t += ";" + champCsv(f);
        }
        t += "\r\n";
    }
    return t;
}

std::string TexteDebit(const std::vector<tMembreDebit>& membres) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    char ligne[256];
    for (const auto& m : membres) {
        std::snprintf(ligne, sizeof ligne, "  %-24s %4zu segment(s)  longueur %.3f\n",
                      m.nom.c_str(), m.nbSegments, m.longueur);
        o << ligne;
    }
    const auto lignes = GrouperPieces(membres);
    if (lignes.empty()) {
        return o.str();
    }
    o << "  Qté  genre    rayon       balayage°  longueur    développée  coupes°          "
         "profil, repères\n";
    for (const auto& l : lignes) {
        // Values are picked by index below, so a change of order in `figures` must be carried over
        // here as well as to the CSV titles.
        const auto f = figures(l.piece, '.');
        // Accented words count one column per character, not per byte.
        std::string g = f[0];
        const std::size_t accents = l.piece.genre == GenrePiece::Cintree ? 1 : 0;
        // Padding counts bytes: "cintrée" takes 8 bytes for 7 columns and is padded to 9, "droite"
        // is padded to 8, and both fill 8 columns. The max keeps resize from cutting a word.
        g.resize(std::max<std::size_t>(g.size(), 8 + accents), ' ');
        std::snprintf(ligne, sizeof ligne, "  %3zu  %s %-11s %-10s %-11s %-11s %-7s %-7s ",
                      l.quantite, g.c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str(),
                      f[5].empty() ? "-" : f[5].c_str(), f[6].empty() ? "-" : f[6].c_str());
        // The profile and the marks go straight to the stream because a large group can list more
        // marks than the fixed buffer holds.
        o << ligne << "  " << l.piece.profil << ", " << reperes(l);
        if (l.piece.sousRayonMin) {
            o << "  [SOUS LE RAYON MINIMAL " << f[7] << "]";
        }
        o << '\n';
    }
    return o.str();
}

void EcrireListeDebit(const std::string& chemin, const std::vector<tMembreDebit>& membres,
                      char virgule) {
    // The whole text is built before the write starts, so an exception during grouping or
    // formatting leaves the file untouched.
    base::EcrireAtomiquement(chemin, CsvDebit(GrouperPieces(membres), virgule));
}

tTableCintrage LireTableCintrage(const std::string& chemin) {
    std::ifstream f(base::CheminNatif(chemin), std::ios::binary);
    if (!f) {
        throw ErreurDebit("Impossible de lire la table de cintrage : " + chemin);
    }
    tTableCintrage table;
    std::string ligne;
    std::size_t numero = 0;
    bool premiere = true;
    while (std::getline(f, ligne)) {
        // Blank and comment lines count too, so the number in an error message is the one a text
        // editor shows.
        ++numero;
        if (numero == 1 && ligne.rfind("\xEF\xBB\xBF", 0) == 0) {
            ligne.erase(0, 3);
        }
        // The file is opened in binary mode, so the carriage return of a CRLF line ending is still
        // there and would spoil the number.
        while (!ligne.empty() && (ligne.back() == '\r' || ligne.back() == ' ')) {
            ligne.pop_back();
        }
        if (ligne.empty() || ligne[0] == '#') {
            continue;
        }
        // A semicolon or tab takes precedence as separator, which frees the comma for decimals:
        // "tube;12,5" reads as 12.5. With a comma as separator the decimals need a point:
        // "tube,12.5".
        std::size_t s = ligne.find_first_of(";\t");
        const bool virguleDecimale = s != std::string::npos;
        if (!virguleDecimale) {
            s = ligne.find(',');
        }
        const auto faute = [&](const std::string& quoi) {
            return ErreurDebit("Table de cintrage " + chemin + ", ligne " + std::to_string(numero) +
                               " : " + quoi + " (attendu : profil;rayon minimal).");
        };
        if (s == std::string::npos) {
            throw faute("pas de séparateur");
        }
        std::string profil = ligne.substr(0, s);
        std::string valeur = ligne.substr(s + 1);
        while (!profil.empty() && profil.back() == ' ') {
            profil.pop_back();
        }
        valeur.erase(0, valeur.find_first_not_of(' '));
        if (virguleDecimale) {
            std::replace(valeur.begin(), valeur.end(), ',', '.');
        }
        double rayon = 0;
        std::istringstream in(valeur);
        in.imbue(std::locale::classic());
        in >> rayon;
        // The number must fill the rest of the line: "12 mm" stops before the end and is refused,
        // as is "12,5" after a comma separator.
        const bool lu = !valeur.empty() && !in.fail() && in.eof() && std::isfinite(rayon);
        // A single header is tolerated, on the first line that is neither blank nor a comment. It
        // needs a separator as well, since that test comes earlier, and a negative number there is
        // an error, not a header.
        if (!lu && premiere) {
            premiere = false; // a header line
            continue;
        }
        premiere = false;
        if (!lu || rayon < 0) {
            throw faute("rayon illisible « " + ligne.substr(s + 1) + " »");
        }
        if (profil.empty()) {
            throw faute("profil sans nom");
        }
        // Duplicate names are kept in file order; the lookup takes the first.
        table.emplace_back(profil, rayon);
    }
    return table;
}

} // namespace kestrel
