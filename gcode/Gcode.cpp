#include "gcode/Gcode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace kestrel::gcode {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmParPouce = 25.4;

// How far the two radii of an arc may differ. GRBL (error 33) refuses an arc
// whose radii differ by more than 0.005 mm and by more than 0.1 % of the
// radius; LinuxCNC's interpreter is looser (about 0.028 mm, or 0.0028 in, and
// 0.1 %). Every arc is written to satisfy the stricter rule with half of it
// as margin, whatever the dialect: a program made for one controller often
// runs on another.
constexpr double kEcartRayonMm = 0.005;
constexpr double kEcartRayonRelatif = 0.001;
constexpr double kMarge = 0.5;

// One block never turns more than a half turn: a full circle, whose ends
// meet, would leave the controller to guess how far to go.
constexpr double kBalayageMax = kPi;
// How many times an arc may be halved in search of grid centres.
constexpr int kProfondeurMax = 16;
// Points compared between the arc read back and the intended one.
constexpr int kEchantillons = 24;
// Grid points tried around the best centre, in each direction.
constexpr int kRayonRecherche = 3;
// Largest coordinate in grid steps: beyond, a double no longer holds every
// grid point exactly.
constexpr double kNoeudMax = 4.0e15;

struct tNoeud {
    std::int64_t x = 0, y = 0;
    bool operator==(const tNoeud&) const = default;
};

// An arc as its centre, radius, start angle and signed turn (positive:
// counter-clockwise).
struct tArcIdeal {
    tPoint2 c;
    double r = 0, a0 = 0, balayage = 0;

    tPoint2 point(double f) const {
        const double a = a0 + f * balayage;
        return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    tArcIdeal partie(double f0, double f1) const {
        return {c, r, a0 + f0 * balayage, (f1 - f0) * balayage};
    }
};

// Turn from angle a0 to angle a1 in the given direction, in (0, 2 pi].
double tour(double a0, double a1, bool antihoraire) {
    double d = antihoraire ? a1 - a0 : a0 - a1;
    while (d <= 0) {
        d += 2 * kPi;
    }
    while (d > 2 * kPi) {
        d -= 2 * kPi;
    }
    return antihoraire ? d : -d;
}

class Redacteur {
  public:
    Redacteur(const tOptionsGcode& o, tBilanGcode& bilan)
        : options_(o), bilan_(bilan), echelle_(o.pouces ? 1.0 / kMmParPouce : 1.0),
          pas_(std::pow(10.0, -o.decimales)),
          ecartMax_(kMarge * kEcartRayonMm * (o.pouces ? 1.0 / kMmParPouce : 1.0)) {
        puissance_ = 1;
        for (int i = 0; i < o.decimales; ++i) {
            puissance_ *= 10;
        }
        out_.imbue(std::locale::classic());
    }

    std::string Ecrire(const std::vector<tContour>& contours);

  private:
    tNoeud noeud(tPoint2 p) const {
        const double x = p.x / pas_, y = p.y / pas_;
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kNoeudMax ||
            std::fabs(y) > kNoeudMax) {
            throw ErreurGcode("Coordonnée hors de portée du G-code : (" + std::to_string(p.x) +
                              ", " + std::to_string(p.y) + ").");
        }
        return {std::llround(x), std::llround(y)};
    }
    tPoint2 point(tNoeud n) const { return {double(n.x) * pas_, double(n.y) * pas_}; }
    tPoint2 unites(tPoint2 p) const { return {p.x * echelle_, p.y * echelle_}; }
    std::string nombre(std::int64_t n) const;
    std::string valeur(double v) const { return nombre(std::llround(v / pas_)); }

    void couper(const tContour& contour);
    void deplacement(tNoeud vers);
    void ligne(tNoeud fin);
    void arc(const tArcIdeal& a, tNoeud fin, int profondeur, bool& enLignes, int& blocs);
    bool centre(const tArcIdeal& a, tNoeud debut, tNoeud fin, tNoeud& g) const;

    const tOptionsGcode& options_;
    tBilanGcode& bilan_;
    double echelle_, pas_, ecartMax_;
    std::int64_t puissance_ = 1;
    std::ostringstream out_;
    tNoeud courant_;
    bool enCoupe_ = false;
};

std::string Redacteur::nombre(std::int64_t n) const {
    const std::uint64_t a = n < 0 ? std::uint64_t(-(n + 1)) + 1 : std::uint64_t(n);
    std::string frac = std::to_string(a % std::uint64_t(puissance_));
    frac.insert(0, std::size_t(options_.decimales) - frac.size(), '0');
    return (n < 0 ? "-" : "") + std::to_string(a / std::uint64_t(puissance_)) + "." + frac;
}

void Redacteur::deplacement(tNoeud vers) {
    if (enCoupe_) {
        if (options_.zSurete) {
            out_ << "G0 Z" << valeur(*options_.zSurete) << '\n';
        }
        if (!options_.outilArret.empty()) {
            out_ << options_.outilArret << '\n';
        }
    }
    out_ << "G0 X" << nombre(vers.x) << " Y" << nombre(vers.y) << '\n';
    if (!options_.outilMarche.empty()) {
        out_ << options_.outilMarche << '\n';
    }
    if (options_.zCoupe) {
        out_ << "G1 Z" << valeur(*options_.zCoupe) << '\n';
    }
    courant_ = vers;
    enCoupe_ = true;
    ++bilan_.nbContours;
}

void Redacteur::ligne(tNoeud fin) {
    if (fin == courant_) {
        return;
    }
    out_ << "G1 X" << nombre(fin.x) << " Y" << nombre(fin.y) << '\n';
    courant_ = fin;
    ++bilan_.nbLignes;
}

// The grid point nearest the ideal centre's foot on the bisector of the
// rounded ends, or one of its neighbours: whichever keeps the radii within
// the bound and the arc read back nearest the intended one, if that is
// within the grid step.
bool Redacteur::centre(const tArcIdeal& a, tNoeud debut, tNoeud fin, tNoeud& g) const {
    const tPoint2 s = point(debut), e = point(fin);
    const double lx = e.x - s.x, ly = e.y - s.y, l = std::hypot(lx, ly);
    const double nx = -ly / l, ny = lx / l;
    const double mx = 0.5 * (s.x + e.x), my = 0.5 * (s.y + e.y);
    const double t = (a.c.x - mx) * nx + (a.c.y - my) * ny;
    const tNoeud pied = noeud({mx + t * nx, my + t * ny});
    double meilleur = 0.9 * pas_;
    bool trouve = false;
    for (int i = -kRayonRecherche; i <= kRayonRecherche; ++i) {
        for (int j = -kRayonRecherche; j <= kRayonRecherche; ++j) {
            const tNoeud c{pied.x + i, pied.y + j};
            // Radii in grid steps: exact differences of whole numbers.
            const double rs = std::hypot(double(debut.x - c.x), double(debut.y - c.y)) * pas_;
            const double re = std::hypot(double(fin.x - c.x), double(fin.y - c.y)) * pas_;
            if (std::fabs(rs - re) > std::max(ecartMax_, kMarge * kEcartRayonRelatif * rs) ||
                std::min(rs, re) < 2 * pas_) {
                continue;
            }
            const tPoint2 pc = point(c);
            const double b0 = std::atan2(s.y - pc.y, s.x - pc.x);
            const double b1 = std::atan2(e.y - pc.y, e.x - pc.x);
            const double balayage = tour(b0, b1, a.balayage > 0);
            double ecart = 0;
            for (int k = 0; k <= kEchantillons && ecart < meilleur; ++k) {
                const double f = double(k) / kEchantillons;
                const double r = rs + f * (re - rs), b = b0 + f * balayage;
                const tPoint2 p = a.point(f);
                ecart = std::max(
                    ecart, std::hypot(pc.x + r * std::cos(b) - p.x, pc.y + r * std::sin(b) - p.y));
            }
            if (ecart < meilleur) {
                meilleur = ecart;
                g = c;
                trouve = true;
            }
        }
    }
    return trouve;
}

void Redacteur::arc(const tArcIdeal& a, tNoeud fin, int profondeur, bool& enLignes, int& blocs) {
    const double balayage = std::fabs(a.balayage);
    if (balayage > kBalayageMax * (1 + 1e-12)) {
        const int n = int(std::ceil(balayage / kBalayageMax));
        for (int i = 0; i < n; ++i) {
            const tNoeud f = i + 1 == n ? fin : noeud(a.point(double(i + 1) / n));
            arc(a.partie(double(i) / n, double(i + 1) / n), f, profondeur, enLignes, blocs);
        }
        return;
    }
    // A chord this close to the arc is as faithful as any arc on the grid.
    const double fleche = a.r * (1 - std::cos(balayage / 2));
    if (fleche <= pas_ / 4) {
        if (!(fin == courant_)) {
            enLignes = true;
            ++blocs;
        }
        ligne(fin);
        return;
    }
    const tNoeud debut = courant_;
    tNoeud g;
    if (!(fin == debut) && centre(a, debut, fin, g)) {
        out_ << (a.balayage > 0 ? "G3" : "G2") << " X" << nombre(fin.x) << " Y" << nombre(fin.y)
             << " I" << nombre(g.x - debut.x) << " J" << nombre(g.y - debut.y) << '\n';
        courant_ = fin;
        ++bilan_.nbArcs;
        ++blocs;
        return;
    }
    if (profondeur >= kProfondeurMax) {
        // Not reached in practice: halving makes the arc flat first.
        enLignes = true;
        ++blocs;
        ligne(fin);
        return;
    }
    const tNoeud milieu = noeud(a.point(0.5));
    arc(a.partie(0, 0.5), milieu, profondeur + 1, enLignes, blocs);
    arc(a.partie(0.5, 1), fin, profondeur + 1, enLignes, blocs);
}

void Redacteur::couper(const tContour& contour) {
    const tNoeud depart = noeud(unites(contour.front().debut));
    deplacement(depart);
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const tElement& el = contour[i];
        const tPoint2 d = unites(el.debut), f = unites(el.fin);
        if (!(noeud(d) == courant_) &&
            std::hypot(d.x - point(courant_).x, d.y - point(courant_).y) > pas_) {
            deplacement(noeud(d));
        }
        tNoeud nf = noeud(f);
        // A closed contour ends exactly where it started (an end a hair
        // from its start might round to the next grid point).
        const tPoint2 p0 = unites(contour.front().debut);
        if (i + 1 == contour.size() && std::hypot(f.x - p0.x, f.y - p0.y) <= pas_ * 1e-3) {
            nf = depart;
        }
        if (!el.arc) {
            ligne(nf);
            continue;
        }
        const tPoint2 c = unites(el.centre);
        tArcIdeal a;
        a.c = c;
        a.r = 0.5 * (std::hypot(d.x - c.x, d.y - c.y) + std::hypot(f.x - c.x, f.y - c.y));
        a.a0 = std::atan2(d.y - c.y, d.x - c.x);
        const double a1 = std::atan2(f.y - c.y, f.x - c.x);
        a.balayage = (d.x == f.x && d.y == f.y) ? (el.antihoraire ? 2 * kPi : -2 * kPi)
                                                : tour(a.a0, a1, el.antihoraire);
        if (!(a.r > 0) || !std::isfinite(a.r)) {
            ligne(nf);
            continue;
        }
        bool enLignes = false;
        int blocs = 0;
        arc(a, nf, 0, enLignes, blocs);
        bilan_.nbArcsEnLignes += enLignes ? 1 : 0;
        bilan_.nbArcsCoupes += blocs > 1 ? 1 : 0;
    }
}

std::string Redacteur::Ecrire(const std::vector<tContour>& contours) {
    // Nearest next start from the origin; ties keep the order given.
    std::vector<const tContour*> reste;
    for (const tContour& c : contours) {
        if (!c.empty()) {
            reste.push_back(&c);
        }
    }
    std::vector<const tContour*> ordre;
    tPoint2 ici;
    while (!reste.empty()) {
        std::size_t k = 0;
        double dk = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < reste.size(); ++i) {
            const tPoint2 p = reste[i]->front().debut;
            const double di = std::hypot(p.x - ici.x, p.y - ici.y);
            if (di < dk) {
                dk = di;
                k = i;
            }
        }
        ordre.push_back(reste[k]);
        ici = reste[k]->back().fin;
        reste.erase(reste.begin() + std::ptrdiff_t(k));
    }

    const bool linuxcnc = options_.dialecte == Dialecte::LinuxCnc;
    if (linuxcnc) {
        out_ << "%\n";
    }
    out_ << "(Kestrel, " << (linuxcnc ? "LinuxCNC" : "GRBL") << ", " << ordre.size()
         << " contours)\n";
    out_ << "G17 " << (options_.pouces ? "G20" : "G21") << " G90 G94\n";
    const double avance =
        options_.avance > 0 ? options_.avance : (options_.pouces ? kAvancePouces : kAvanceMm);
    std::ostringstream f;
    f.imbue(std::locale::classic());
    f << std::fixed << std::setprecision(3) << avance;
    std::string texteAvance = f.str();
    while (texteAvance.back() == '0') {
        texteAvance.pop_back();
    }
    if (texteAvance.back() == '.') {
        texteAvance.pop_back();
    }
    out_ << "F" << texteAvance << '\n';
    if (options_.zSurete) {
        out_ << "G0 Z" << valeur(*options_.zSurete) << '\n';
    }
    for (const tContour* c : ordre) {
        couper(*c);
    }
    if (enCoupe_) {
        if (options_.zSurete) {
            out_ << "G0 Z" << valeur(*options_.zSurete) << '\n';
        }
        if (!options_.outilArret.empty()) {
            out_ << options_.outilArret << '\n';
        }
    }
    out_ << "M2\n";
    if (linuxcnc) {
        out_ << "%\n";
    }
    return out_.str();
}

bool commandeValide(const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

void VerifierOptions(const tOptionsGcode& o) {
    if (o.decimales < kDecimalesMin || o.decimales > kDecimalesMax) {
        throw ErreurGcode("Le G-code s'écrit avec " + std::to_string(kDecimalesMin) + " à " +
                          std::to_string(kDecimalesMax) +
                          " décimales (reçu : " + std::to_string(o.decimales) + ").");
    }
    if (!std::isfinite(o.avance) || o.avance < 0) {
        throw ErreurGcode("L'avance doit être un nombre strictement positif.");
    }
    if (!commandeValide(o.outilMarche) || !commandeValide(o.outilArret)) {
        throw ErreurGcode("Les commandes de l'outil s'écrivent sur une ligne, en caractères ASCII "
                          "imprimables.");
    }
    if ((o.zSurete && !std::isfinite(*o.zSurete)) || (o.zCoupe && !std::isfinite(*o.zCoupe))) {
        throw ErreurGcode("Les hauteurs Z doivent être des nombres finis.");
    }
    if (o.zCoupe && !o.zSurete) {
        throw ErreurGcode("--z-coupe va avec --z-surete.");
    }
    if (o.zCoupe && *o.zCoupe >= *o.zSurete) {
        throw ErreurGcode("La hauteur de coupe doit être sous la hauteur de sûreté.");
    }
}

std::string ProgrammeGcode(const std::vector<tContour>& contours, const tOptionsGcode& options,
                           tBilanGcode* bilan) {
    VerifierOptions(options);
    tBilanGcode b;
    Redacteur r(options, b);
    std::string texte = r.Ecrire(contours);
    if (bilan) {
        *bilan = b;
    }
    return texte;
}

} // namespace kestrel::gcode
