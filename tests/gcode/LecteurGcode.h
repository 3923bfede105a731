#pragma once
// An independent reader of the G-code the tool writes, as a controller reads
// it: modal motion words, absolute X/Y, incremental I/J, G20/G21. It shares
// nothing with the writer. It applies two controllers' arc rules to every
// G2/G3 and gives back the path as points, for comparing with the intended
// geometry.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::test {

struct tPt {
    double x = 0, y = 0;
};

struct tMouvement {
    int g = 0; // 0, 1, 2 or 3
    tPt debut, fin, centre;
    std::string texte; // the block as written
};

struct tLecture {
    bool pouces = false, g17 = false, g90 = false, motR = false;
    std::vector<tMouvement> mouvements;
    std::vector<std::string> blocs; // every line, trimmed
    std::vector<std::string> rejetsGrbl, rejetsLinuxCnc;
    std::size_t nbArcs = 0;
};

inline constexpr double kPi = 3.14159265358979323846;

// GRBL's error 33: the radii differ by more than 0.005 mm and by more than
// 0.1 % of the radius.
inline bool RejetGrbl(double r1, double r2, bool pouces) {
    const double mm = pouces ? 25.4 : 1.0;
    const double ecart = std::fabs(r1 - r2) * mm;
    return ecart > 0.005 && ecart > 0.001 * r1 * mm;
}

// LinuxCNC's interpreter as it behaves (measured on rs274): the radii may
// differ by up to about 0.028 mm (0.0028 in) or 0.1 %. Checked here with a
// rounder, stricter bound: 0.02 mm or 0.002 in.
inline bool RejetLinuxCnc(double r1, double r2, bool pouces) {
    const double ecart = std::fabs(r1 - r2);
    return ecart > (pouces ? 0.002 : 0.02) && ecart > 0.001 * std::max(r1, r2);
}

inline tLecture LireGcode(const std::string& programme) {
    tLecture l;
    std::istringstream in(programme);
    std::string ligne;
    int modal = 0;
    tPt ici;
    while (std::getline(in, ligne)) {
        // Comments out, blanks out, upper case.
        std::string b;
        int profondeur = 0;
        for (char c : ligne) {
            if (c == '(') {
                ++profondeur;
            } else if (c == ')') {
                --profondeur;
            } else if (profondeur == 0 && c != ' ' && c != '\r' && c != '\t') {
                b += char(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (b.empty() || b == "%") {
            continue;
        }
        l.blocs.push_back(b);
        std::map<char, double> mots;
        std::vector<int> g;
        for (std::size_t i = 0; i < b.size();) {
            const char lettre = b[i++];
            // A G-code number: sign, digits, point, digits (no exponent, no
            // hexadecimal: "G0X1" is G0 then X1).
            std::size_t n = i;
            if (n < b.size() && (b[n] == '-' || b[n] == '+')) {
                ++n;
            }
            while (n < b.size() &&
                   (std::isdigit(static_cast<unsigned char>(b[n])) || b[n] == '.')) {
                ++n;
            }
            const double v = std::stod(b.substr(i, n - i));
            i = n;
            if (lettre == 'G') {
                g.push_back(int(std::lround(v)));
            } else {
                mots[lettre] = v;
            }
        }
        for (int c : g) {
            if (c >= 0 && c <= 3) {
                modal = c;
            }
            l.pouces = c == 20 ? true : (c == 21 ? false : l.pouces);
            l.g17 |= c == 17;
            l.g90 |= c == 90;
        }
        l.motR |= mots.count('R') > 0;
        if (!mots.count('X') && !mots.count('Y')) {
            continue;
        }
        tMouvement m;
        m.g = modal;
        m.debut = ici;
        m.fin = {mots.count('X') ? mots['X'] : ici.x, mots.count('Y') ? mots['Y'] : ici.y};
        m.texte = b;
        if (modal >= 2) {
            m.centre = {ici.x + mots['I'], ici.y + mots['J']};
            const double r1 = std::hypot(m.debut.x - m.centre.x, m.debut.y - m.centre.y);
            const double r2 = std::hypot(m.fin.x - m.centre.x, m.fin.y - m.centre.y);
            ++l.nbArcs;
            if (RejetGrbl(r1, r2, l.pouces)) {
                l.rejetsGrbl.push_back(b);
            }
            if (RejetLinuxCnc(r1, r2, l.pouces)) {
                l.rejetsLinuxCnc.push_back(b);
            }
        }
        l.mouvements.push_back(m);
        ici = m.fin;
    }
    return l;
}

// An arc move as the controller follows it: its radius goes from the
// start's (r1) to the end's (r2) while its angle goes from a1 by the signed
// turn d (ends that meet make a full circle).
struct tArcLu {
    double r1 = 0, r2 = 0, a1 = 0, d = 0;
};

inline tArcLu ArcLu(const tMouvement& m) {
    tArcLu a;
    a.r1 = std::hypot(m.debut.x - m.centre.x, m.debut.y - m.centre.y);
    a.r2 = std::hypot(m.fin.x - m.centre.x, m.fin.y - m.centre.y);
    a.a1 = std::atan2(m.debut.y - m.centre.y, m.debut.x - m.centre.x);
    const double a2 = std::atan2(m.fin.y - m.centre.y, m.fin.x - m.centre.x);
    a.d = m.g == 3 ? a2 - a.a1 : a.a1 - a2;
    while (a.d <= 1e-12) {
        a.d += 2 * kPi;
    }
    if (m.g == 2) {
        a.d = -a.d;
    }
    return a;
}

// Points along a move as the controller follows it.
inline std::vector<tPt> Points(const tMouvement& m, int n = 64) {
    std::vector<tPt> r;
    if (m.g <= 1) {
        for (int k = 0; k <= n; ++k) {
            const double f = double(k) / n;
            r.push_back(
                {m.debut.x + f * (m.fin.x - m.debut.x), m.debut.y + f * (m.fin.y - m.debut.y)});
        }
        return r;
    }
    const tArcLu a = ArcLu(m);
    for (int k = 0; k <= n; ++k) {
        const double f = double(k) / n;
        const double angle = a.a1 + f * a.d, rr = a.r1 + f * (a.r2 - a.r1);
        r.push_back({m.centre.x + rr * std::cos(angle), m.centre.y + rr * std::sin(angle)});
    }
    return r;
}

} // namespace kestrel::test
