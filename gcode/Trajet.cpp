/*
 * Reads the program text once, line by line, into a list of moves in the plane, and measures such
 * moves. Each line is stripped of comments and split into letter and number words. G words change
 * the reader's state at once, while coordinates wait for the end of the block and become at most
 * one move. The current point, motion mode, plane and unit scale carry over from one line to the
 * next, so a line has meaning only after those before it.
 */
#include "gcode/Trajet.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>

namespace kestrel::gcode {

namespace {

constexpr double kMmParPouce = 25.4;

// G words that set nothing the path depends on: the plane G17, the units,
// absolute coordinates, feed per minute, and the usual modes a program
// starts with (no cutter compensation or tool length offset, the first work
// offset, path blending, no canned cycle).
bool sansEffetSurLeTrajet(int g) {
    switch (g) {
    case 17:
    case 20:
    case 21:
    case 40:
    case 49:
    case 54:
    case 61:
    case 64:
    case 80:
    case 90:
    case 94:
        return true;
    default:
        return false;
    }
}

// Good for one program only: the state is never reset and lire moves the result out, so LireTrajet
// builds a new reader per call.
class Lecteur {
  public:
    tTrajet lire(const std::string& programme) {
        std::istringstream in(programme);
        std::string ligne;
        while (std::getline(in, ligne)) {
            // Counted before the block is read, blank lines included, so that a refusal names the
            // line counting from 1.
            ++numero_;
            bloc(ligne);
        }
        return std::move(trajet_);
    }

  private:
    [[noreturn]] void refuser(const std::string& pourquoi) const {
        throw ErreurGcode("G-code relu, ligne " + std::to_string(numero_) + " : " + pourquoi);
    }

    // The block without its comments, in capitals.
    std::string nettoyer(const std::string& ligne) const {
        std::string r;
        bool commentaire = false;
        for (const char c : ligne) {
            // Inside parentheses a semicolon or a second opening parenthesis is plain comment
            // text. "g1 x10 (a;b) y5 ; fin" comes out as "G1X10Y5".
            if (commentaire) {
                commentaire = c != ')';
            } else if (c == '(') {
                commentaire = true;
            } else if (c == ';') {
                break;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                r += char(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (commentaire) {
            refuser("commentaire non fermé");
        }
        return r;
    }

    void bloc(const std::string& ligne) {
        const std::string b = nettoyer(ligne);
        if (b.empty() || b == "%") {
            return;
        }
        // Optional, because an absent X keeps the current abscissa while X0 moves to zero.
        std::optional<double> x, y, i, j;
        std::size_t k = 0;
        while (k < b.size()) {
            const char lettre = b[k++];
            if (!std::isalpha(static_cast<unsigned char>(lettre))) {
                refuser(std::string("« ") + lettre + " » inattendu");
            }
            double v = 0;
            // from_chars ignores the locale, so the decimal mark is always a point. It also
            // accepts INF and NAN, hence the finiteness test.
            const auto [fin, erreur] = std::from_chars(b.data() + k, b.data() + b.size(), v);
            if (erreur != std::errc() || !std::isfinite(v)) {
                refuser(std::string("la lettre ") + lettre + " attend un nombre");
            }
            k = std::size_t(fin - b.data());
            switch (lettre) {
            case 'G':
                // Applied before the coordinates are scaled below, so a G20 written after X in the
                // same block still governs that X.
                mot(v);
                break;
            case 'X':
                x = v;
                break;
            case 'Y':
                y = v;
                break;
            case 'I':
                i = v;
                break;
            case 'J':
                j = v;
                break;
            case 'R':
                refuser("arc donné par son rayon (R) : seuls I et J sont lus");
            default:
                break; // Z, F, S, M, T, N...: nothing in the plane
            }
        }
        if (!x && !y && !i && !j) {
            return;
        }
        // Only the new values are scaled, since ici_ is already in millimetres: under G20, X2
        // gives 50.8 and a missing Y stays as it is.
        const tPoint2 fin{x ? *x * echelle_ : ici_.x, y ? *y * echelle_ : ici_.y};
        tMouvement m;
        m.debut = ici_;
        m.fin = fin;
        if (modal_ == 0 || modal_ == 1) {
            if (i || j) {
                refuser("I ou J sans G2 ni G3");
            }
            m.genre = modal_ == 0 ? tMouvement::Rapide : tMouvement::Ligne;
        } else if (modal_ == 2 || modal_ == 3) {
            if (plan_ != 17) {
                refuser("arc hors du plan G17");
            }
            // One of the two is enough, the other counting as 0. From (10, 0), I-10 puts the
            // centre at (0, 0), and without X or Y the arc is a whole circle.
            if (!i && !j) {
                refuser("arc sans centre (I, J)");
            }
            m.genre = tMouvement::Arc;
            m.antihoraire = modal_ == 3;
            m.centre = {ici_.x + (i ? *i : 0) * echelle_, ici_.y + (j ? *j : 0) * echelle_};
        } else {
            refuser("déplacement sans G0, G1, G2 ni G3");
        }
        trajet_.mouvements.push_back(m);
        ici_ = fin;
    }

    void mot(double v) {
        const double g = std::round(v);
        // The range is tested before the conversion to int, and a decimal code such as G54.1 is
        // refused rather than rounded to G54.
        if (g != v || g < 0 || g > 999) {
            refuser("G" + std::to_string(v) + " non lu");
        }
        const int n = int(g);
        if (n <= 3) {
            modal_ = n;
        } else if (n == 18 || n == 19) {
            plan_ = n;
        } else if (n == 91) {
            refuser("coordonnées relatives (G91) non lues");
        } else if (!sansEffetSurLeTrajet(n)) {
            refuser("G" + std::to_string(n) + " non lu");
        }
        // G17, G20 and G21 get this far only because sansEffetSurLeTrajet accepts them; dropped
        // from its list, they would be refused above.
        if (n == 17) {
            plan_ = 17;
        } else if (n == 20) {
            trajet_.pouces = true;
            echelle_ = kMmParPouce;
        } else if (n == 21) {
            trajet_.pouces = false;
            echelle_ = 1;
        }
    }

    tTrajet trajet_;
    tPoint2 ici_;
    int modal_ = -1; // no motion word yet
    int plan_ = 17;
    double echelle_ = 1; // millimetres per program unit
    std::size_t numero_ = 0;
};

} // namespace

tTrajet LireTrajet(const std::string& programme) {
    return Lecteur().lire(programme);
}

double Longueur(const tMouvement& m) {
    if (m.genre != tMouvement::Arc) {
        return std::hypot(m.fin.x - m.debut.x, m.fin.y - m.debut.y);
    }
    const double r = std::hypot(m.debut.x - m.centre.x, m.debut.y - m.centre.y);
    const double a0 = std::atan2(m.debut.y - m.centre.y, m.debut.x - m.centre.x);
    const double a1 = std::atan2(m.fin.y - m.centre.y, m.fin.x - m.centre.x);
    // Angle swept in the direction of travel, brought into (0, 2 pi] below. Counterclockwise from
    // pi/2 to -pi/2 gives -pi, then pi; equal angles give 0, then a full turn.
    double b = m.antihoraire ? a1 - a0 : a0 - a1;
    constexpr double kTour = 2 * std::numbers::pi;
    while (b <= 0) {
        b += kTour;
    }
    while (b > kTour) {
        b -= kTour;
    }
    return r * b;
}

} // namespace kestrel::gcode
