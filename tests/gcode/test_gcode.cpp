// The G-code writer, read back by an independent reader (LecteurGcode.h):
// every arc passes GRBL's error-33 rule and LinuxCNC's radius rule once
// rounded, and the path read back stays within one grid step of the intended
// lines and arcs.
#include "gcode/Gcode.h"

#include "tests/gcode/LecteurGcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using namespace kestrel::gcode;
using kestrel::test::LireGcode;
using kestrel::test::tLecture;
using kestrel::test::tMouvement;
using kestrel::test::tPt;

namespace {

constexpr double kPi = kestrel::test::kPi;

// The intended geometry, described by the test in its own terms.
struct tForme {
    bool arc = false;
    tPt a, b;             // a line's ends
    tPt c;                // an arc's centre,
    double r = 0;         // radius,
    double a0 = 0, d = 0; // start angle and signed turn (radians)
};

// The arc fields stay at zero, and the zero turn makes element() pass false as the direction flag
// of a line.
tForme ligne(double x1, double y1, double x2, double y2) {
    return {false, {x1, y1}, {x2, y2}, {}, 0, 0, 0};
}

// Angles come in degrees and are stored in radians. The sign of tourDeg gives the direction,
// positive for counter-clockwise. The fields a and b stay at the origin for an arc, so its ends
// must be taken from debut() and fin(), not read from the struct.
tForme arc(double cx, double cy, double r, double debutDeg, double tourDeg) {
    return {true, {}, {}, {cx, cy}, r, debutDeg * kPi / 180, tourDeg * kPi / 180};
}

tPt debut(const tForme& f) {
    return f.arc ? tPt{f.c.x + f.r * std::cos(f.a0), f.c.y + f.r * std::sin(f.a0)} : f.a;
}

tPt fin(const tForme& f) {
    if (!f.arc) {
        return f.b;
    }
    // Computing the cosine of a0 + 2π could differ from that of a0 in the last bits and leave a
    // tiny gap. Returning the start itself makes the two ends equal, while a turn of 359.99° stays
    // below the limit and keeps two distinct ends.
    if (std::fabs(f.d) >= 2 * kPi) {
        return debut(f); // a full circle: the same point, exactly
    }
    return {f.c.x + f.r * std::cos(f.a0 + f.d), f.c.y + f.r * std::sin(f.a0 + f.d)};
}

tElement element(const tForme& f) {
    // The element carries ends, centre and direction but neither radius nor turn, so a full circle
    // is recognisable only by its equal ends.
    const tPt d = debut(f), e = fin(f);
    return {f.arc, {d.x, d.y}, {e.x, e.y}, {f.c.x, f.c.y}, f.d > 0};
}

double distSegment(tPt p, tPt a, tPt b) {
    const double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
    // Projects p on the segment's line, with t = 0 at a and t = 1 at b. A segment of zero length
    // takes t = 0, which avoids a division by zero and gives the distance to a.
    double t = l2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2 : 0;
    // Past an end, the nearest point is that end. For a = (0,0), b = (2,0) and p = (3,4), t is 6/4
    // = 1.5, is cut to 1, and the distance is hypot(1, 4).
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

// Fraction of the turn d from a0 at which the direction of p lies, or -1
// outside the turn.
double fraction(tPt p, tPt c, double a0, double d) {
    // The difference of two angles can be off by whole turns, so it is brought into [0, 2π) for a
    // counter-clockwise turn. With a0 = 170°, d = 20° and p seen at -175°, it is -345°, then 15°,
    // and the fraction is 0.75. The turn d must not be zero, since it is the divisor.
    double a = std::atan2(p.y - c.y, p.x - c.x) - a0;
    if (d > 0) {
        while (a < 0) {
            a += 2 * kPi;
        }
        while (a >= 2 * kPi) {
            a -= 2 * kPi;
        }
        return a <= d ? a / d : -1;
    }
    // Clockwise mirrors this: the angle is brought into (-2π, 0], and dividing one negative by
    // another still gives a fraction from 0 to 1.
    while (a > 0) {
        a -= 2 * kPi;
    }
    while (a <= -2 * kPi) {
        a += 2 * kPi;
    }
    return a >= d ? a / d : -1;
}

// The shape is in millimetres and p in the program's unit, so every length of the shape is
// multiplied by echelle, which is 1/25.4 for inches. Angles need no scaling.
double distForme(tPt p, const tForme& f, double echelle) {
    if (!f.arc) {
        return distSegment(p, {f.a.x * echelle, f.a.y * echelle},
                           {f.b.x * echelle, f.b.y * echelle});
    }
    const tPt c{f.c.x * echelle, f.c.y * echelle};
    const tPt d = debut(f), e = fin(f);
    // The distance to the nearer end also serves points beside the turn: rounding can put a point
    // just before the start angle, where fraction() gives -1 although the point almost touches the
    // arc.
    const double bouts = std::min(std::hypot(p.x - d.x * echelle, p.y - d.y * echelle),
                                  std::hypot(p.x - e.x * echelle, p.y - e.y * echelle));
    if (fraction(p, c, f.a0, f.d) < 0) {
        return bouts;
    }
    // Inside the turn, the distance to the arc is the gap between p's distance from the centre and
    // the radius.
    return std::min(bouts, std::fabs(std::hypot(p.x - c.x, p.y - c.y) - f.r * echelle));
}

// Distance from p to a move as the controller follows it.
double distMouvement(tPt p, const tMouvement& m) {
    if (m.g <= 1) {
        return distSegment(p, m.debut, m.fin);
    }
    const kestrel::test::tArcLu a = kestrel::test::ArcLu(m);
    const double bouts = std::min(std::hypot(p.x - m.debut.x, p.y - m.debut.y),
                                  std::hypot(p.x - m.fin.x, p.y - m.fin.y));
    // The fraction is needed for more than the inside test: it also tells which radius the
    // controller has reached in the direction of p.
    const double f = fraction(p, m.centre, a.a1, a.d);
    if (f < 0) {
        return bouts;
    }
    // After rounding, the two radii may differ, so the expected radius is interpolated as Points()
    // does. With r1 = 10.000, r2 = 10.004 and f = 0.5, p is compared with 10.002.
    return std::min(bouts, std::fabs(std::hypot(p.x - m.centre.x, p.y - m.centre.y) -
                                     (a.r1 + f * (a.r2 - a.r1))));
}

// Gives n + 1 points, evenly spaced and including both ends, already scaled to the program's unit.
std::vector<tPt> echantillons(const tForme& f, double echelle, int n = 200) {
    std::vector<tPt> r;
    for (int k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        if (f.arc) {
            const double a = f.a0 + t * f.d;
            r.push_back(
                {(f.c.x + f.r * std::cos(a)) * echelle, (f.c.y + f.r * std::sin(a)) * echelle});
        } else {
            r.push_back(
                {(f.a.x + t * (f.b.x - f.a.x)) * echelle, (f.a.y + t * (f.b.y - f.a.y)) * echelle});
        }
    }
    return r;
}

// The largest distance, both ways, between the cutting moves read back and
// the intended shapes (in the program's unit).
double ecartLu(const tLecture& l, const std::vector<tForme>& formes, double echelle) {
    double ecart = 0;
    // Rapids cut nothing and may cross any area, so they are left out. The pointers refer to
    // elements of l, which must outlive them.
    std::vector<const tMouvement*> coupes;
    for (const tMouvement& m : l.mouvements) {
        if (m.g != 0) {
            coupes.push_back(&m);
        }
    }
    // From the program to the shapes: a cut that strays shows up here, for example an arc whose
    // ends met and became a full circle.
    for (const tMouvement* m : coupes) {
        for (const tPt& p : kestrel::test::Points(*m, 200)) {
            double d = 1e300;
            for (const tForme& f : formes) {
                d = std::min(d, distForme(p, f, echelle));
            }
            ecart = std::max(ecart, d);
        }
    }
    // From the shapes to the program: this finds a part of the contour that was never cut, which
    // the first pass cannot see because it visits only the cuts that exist.
    for (const tForme& f : formes) {
        for (const tPt& p : echantillons(f, echelle)) {
            double d = 1e300;
            for (const tMouvement* m : coupes) {
                d = std::min(d, distMouvement(p, *m));
            }
            if (coupes.empty()) {
                // Nothing cut: the shape must fit within a grid step of a
                // point the tool went to.
                for (const tMouvement& m : l.mouvements) {
                    // Only rapids remain in this case, so their ends are the points tried. A
                    // program without any move leaves d at 1e300, and the caller's comparison with
                    // the grid step then fails.
                    d = std::min(d, std::hypot(p.x - m.fin.x, p.y - m.fin.y));
                }
            }
            ecart = std::max(ecart, d);
        }
    }
    return ecart;
}

struct tCas {
    const char* nom;
    // The shapes follow one another from end to start, since ecrireEtLire() hands them to the
    // writer as a single contour.
    std::vector<tForme> formes; // one contour
};

const std::vector<tCas>& casDifficiles() {
    // Built once and returned by reference. The cases pit the geometry against the grid: a radius
    // of 0.0137 is hardly more than one step at 2 decimals, and an arc 1e-5 long on a radius of
    // 5000 has ends that can round to the same point. The last case is a closed chain whose final
    // arc comes back to y = 3.05525 - 3.05485 = 0.0004, where the first line starts.
    static const std::vector<tCas> cas = {
        {"rayon minuscule", {arc(1.23456, -2.34567, 0.0137, 10, 170)}},
        {"rayon minuscule, horaire", {arc(1.23456, -2.34567, 0.0137, 10, -170)}},
        {"petit rayon", {arc(10.1234, 5.6789, 0.3071, -33, 121)}},
        {"petit rayon, horaire", {arc(10.1234, 5.6789, 0.3071, -33, -121)}},
        {"grand rayon, extrémités à 1e-5", {arc(0, -5000, 5000, 90, 1e-5 / 5000 * 180 / kPi)}},
        {"grand rayon, corde de 30", {arc(3.3, -4999.9, 5000.1, 89.8, -0.35)}},
        {"grand rayon, corde de 2", {arc(-1.7, 2999.37, 2999.41, -89.1, 0.04)}},
        {"presque un tour", {arc(7.7, 8.8, 12.345, 45, 359.99)}},
        {"presque un tour, horaire", {arc(7.7, 8.8, 12.345, 45, -359.99)}},
        {"tour complet", {arc(-3.21, 4.56, 6.789, 0, 360)}},
        {"tour complet, horaire", {arc(-3.21, 4.56, 6.789, 33.3, -360)}},
        {"demi-cercle biais", {arc(0.1111, 0.2222, 2.7182, 17, 180)}},
        {"chaîne fermée",
         {ligne(0.0003, 0.0004, 10.1237, 0.0004), arc(10.1237, 0.7774, 0.777, -90, 90),
          ligne(10.9007, 0.7774, 10.9007, 5.3331), arc(10.1237, 5.3331, 0.777, 0, 90),
          ligne(10.1237, 6.1101, 0.0003, 6.1101), arc(0.0003, 3.05525, 3.05485, 90, 180)}},
    };
    return cas;
}

// Writes the shapes as one contour and reads the text back with LireGcode(). When texte is given,
// it receives the program for use in failure messages.
tLecture ecrireEtLire(const std::vector<tForme>& formes, const tOptionsGcode& o,
                      std::string* texte = nullptr) {
    tContour contour;
    for (const tForme& f : formes) {
        contour.push_back(element(f));
    }
    const std::string programme = ProgrammeGcode({contour}, o);
    if (texte) {
        *texte = programme;
    }
    return LireGcode(programme);
}

} // namespace

TEST(Gcode, ArcsDifficilesAcceptesParLesDeuxReglesEtFideles) {
    std::size_t nbArcs = 0, nbProgrammes = 0;
    for (const tCas& c : casDifficiles()) {
        // Each shape is tried with every mix of precision, unit and dialect, 4 × 2 × 2 = 16
        // programs per shape. Both radius rules are checked whatever the dialect.
        for (int decimales : {2, 3, 4, 5}) {
            for (bool pouces : {false, true}) {
                for (Dialecte dialecte : {Dialecte::LinuxCnc, Dialecte::Grbl}) {
                    tOptionsGcode o;
                    o.dialecte = dialecte;
                    o.pouces = pouces;
                    o.decimales = decimales;
                    std::string texte;
                    const tLecture l = ecrireEtLire(c.formes, o, &texte);
                    // Names the combination and appends the whole program, so that a failure can
                    // be understood without running the test again.
                    const std::string ou = std::string(c.nom) + ", " + std::to_string(decimales) +
                                           " décimales" + (pouces ? ", pouces" : "") + "\n" + texte;
                    ++nbProgrammes;
                    nbArcs += l.nbArcs;
                    EXPECT_TRUE(l.g17 && l.g90) << ou;
                    EXPECT_EQ(l.pouces, pouces) << ou;
                    EXPECT_FALSE(l.motR) << ou;
                    EXPECT_TRUE(l.rejetsGrbl.empty()) << ou;
                    EXPECT_TRUE(l.rejetsLinuxCnc.empty()) << ou;
                    const double echelle = pouces ? 1 / 25.4 : 1.0;
                    // The step is in the program's own unit, as is the result of ecartLu(): 4
                    // decimals mean 0.0001 mm or 0.0001 in.
                    const double pas = std::pow(10.0, -decimales);
                    // The factor leaves room for floating-point noise when a deviation is exactly
                    // one step.
                    EXPECT_LE(ecartLu(l, c.formes, echelle), pas * (1 + 1e-6)) << ou;
                    // A closed contour ends exactly where it started.
                    const tPt d = debut(c.formes.front()), e = fin(c.formes.back());
                    // Closure is judged on the intended geometry, so the turn of 359.99° is not
                    // concerned: its ends are about 0.002 mm apart. The first move's end is where
                    // the contour starts. The comparison is exact because any difference in the
                    // written coordinates would leave the contour open.
                    if (std::hypot(d.x - e.x, d.y - e.y) < 1e-9 && l.mouvements.size() > 1) {
                        EXPECT_EQ(l.mouvements.back().fin.x, l.mouvements.front().fin.x) << ou;
                        EXPECT_EQ(l.mouvements.back().fin.y, l.mouvements.front().fin.y) << ou;
                    }
                }
            }
        }
    }
    std::cout << "[ gcode    ] " << nbProgrammes << " programme(s), " << nbArcs
              << " arc(s) G2/G3 lus et vérifiés\n";
    // Without any arc, the two radius checks would pass on empty lists and prove nothing.
    EXPECT_GT(nbArcs, 0u);
}

// Arcs that plain rounding (ends and centre each to the nearest grid point)
// breaks: the fixture shows the fault, the writer avoids it.
TEST(Gcode, ArcsQueLArrondiSimpleCasse) {
    struct Cas {
        tForme forme;
        int decimales;
    };
    // In the first case, on a grid of 0.01, the start becomes (1.25, -2.34), the end (1.22, -2.35)
    // and the centre (1.23, -2.35). The radii are then 0.0224 and 0.01, far beyond the 0.005 mm
    // allowed. In the third, both ends round to (0, 0).
    const Cas cas[] = {
        {arc(1.23456, -2.34567, 0.0137, 10, 170), 2},
        {arc(0.5, 0.25, 0.3333, 10, 100), 2},
        {arc(0, -5000, 5000, 90, 1e-5 / 5000 * 180 / kPi), 3},
    };
    for (const Cas& c : cas) {
        const double pas = std::pow(10.0, -c.decimales);
        const auto grille = [&](double v) { return std::round(v / pas) * pas; };
        const tPt d = debut(c.forme), e = fin(c.forme);
        const tPt s{grille(d.x), grille(d.y)}, f{grille(e.x), grille(e.y)},
            ctr{grille(c.forme.c.x), grille(c.forme.c.y)};
        // These are the radii a controller would find from the rounded ends and centre.
        const double r1 = std::hypot(s.x - ctr.x, s.y - ctr.y);
        const double r2 = std::hypot(f.x - ctr.x, f.y - ctr.y);
        // Rejected, or its ends meet and the controller cuts a full circle.
        EXPECT_TRUE(kestrel::test::RejetGrbl(r1, r2, false) || (s.x == f.x && s.y == f.y))
            << "cas sans défaut : r = " << c.forme.r;

        tOptionsGcode o;
        o.decimales = c.decimales;
        std::string texte;
        // The same arc at the same precision now goes through the writer, which must satisfy both
        // rules and stay within one step.
        const tLecture l = ecrireEtLire({c.forme}, o, &texte);
        EXPECT_TRUE(l.rejetsGrbl.empty()) << texte;
        EXPECT_TRUE(l.rejetsLinuxCnc.empty()) << texte;
        EXPECT_LE(ecartLu(l, {c.forme}, 1.0), pas * (1 + 1e-6)) << texte;
    }
}

TEST(Gcode, ContoursDuPlusProcheDepartEnPartantDeLOrigine) {
    // Three lines, two sides and the diagonal back to (x, y). The contour is closed, so the tool
    // leaves it from the point where it came in.
    const auto carre = [](double x, double y) {
        return tContour{{false, {x, y}, {x + 1, y}, {}, true},
                        {false, {x + 1, y}, {x + 1, y + 1}, {}, true},
                        {false, {x + 1, y + 1}, {x, y}, {}, true}};
    };
    // Far, near, middle, and a second one at the near one's start.
    const std::vector<tContour> contours = {carre(50, 50), carre(2, 0), carre(10, 0), carre(2, 0)};
    tBilanGcode bilan;
    const std::string texte = ProgrammeGcode(contours, {}, &bilan);
    // Each contour is reached by one rapid, whose end is the contour's start. The reader keeps no
    // move for blocks without X or Y.
    std::vector<tPt> departs;
    for (const tMouvement& m : LireGcode(texte).mouvements) {
        if (m.g == 0) {
            departs.push_back(m.fin);
        }
    }
    // Stops the test here if the count is wrong, since the lines below index four entries.
    ASSERT_EQ(departs.size(), 4u) << texte;
    // From the origin, the starts are 2, 10 and about 70.7 away. After the first contour its twin
    // is at distance 0, then x = 10 is 8 away, and x = 50 comes last.
    EXPECT_EQ(departs[0].x, 2);
    EXPECT_EQ(departs[1].x, 2);
    EXPECT_EQ(departs[2].x, 10);
    EXPECT_EQ(departs[3].x, 50);
    EXPECT_EQ(bilan.nbContours, 4u);
    EXPECT_EQ(bilan.nbLignes, 12u);
    EXPECT_EQ(ProgrammeGcode(contours, {}), texte) << "le même ordre d'une fois à l'autre";
}

TEST(Gcode, EnteteOutilEtHauteurs) {
    // An open contour: the tool ends at x = 3, so the second copy needs a real travel back to the
    // origin.
    const tContour c = {{false, {0, 0}, {3, 0}, {}, true}};
    tOptionsGcode o;
    o.avance = 1500;
    o.outilMarche = "M3 S12000";
    o.outilArret = "M5";
    o.zSurete = 5;
    o.zCoupe = -1.5;
    const tLecture l = LireGcode(ProgrammeGcode({c, c}, o));
    // Blocks appear as the reader stores them, without blanks or percent lines, hence M3S12000 for
    // "M3 S12000". The order matters: Z rises before any X/Y travel, the tool starts before Z goes
    // down to the cut, and it stops only after Z is up again.
    const std::vector<std::string> attendus = {"G17G21G90G94",
                                               "F1500",
                                               "G0Z5.0000",
                                               "G0X0.0000Y0.0000",
                                               "M3S12000",
                                               "G1Z-1.5000",
                                               "G1X3.0000Y0.0000",
                                               "G0Z5.0000",
                                               "M5",
                                               "G0X0.0000Y0.0000",
                                               "M3S12000",
                                               "G1Z-1.5000",
                                               "G1X3.0000Y0.0000",
                                               "G0Z5.0000",
                                               "M5",
                                               "M2"};
    EXPECT_EQ(l.blocs, attendus);

    // GRBL reads no percent sign; LinuxCNC's program is framed by them.
    tOptionsGcode grbl;
    grbl.dialecte = Dialecte::Grbl;
    grbl.pouces = true;
    grbl.decimales = 3;
    // The raw text is searched here, because LireGcode() drops the percent lines and the blanks
    // that these checks are about.
    const std::string texteGrbl = ProgrammeGcode({c}, grbl);
    EXPECT_EQ(texteGrbl.find('%'), std::string::npos) << texteGrbl;
    EXPECT_NE(texteGrbl.find("G20"), std::string::npos) << texteGrbl;
    // 3 mm is 3/25.4 = 0.11811 in, written 0.118 with 3 decimals. The line break in the searched
    // text rules out further digits.
    EXPECT_NE(texteGrbl.find("G1 X0.118 Y0.000\n"), std::string::npos) << texteGrbl;
    EXPECT_NE(texteGrbl.find("F40\n"), std::string::npos) << texteGrbl;
    const std::string texteLinuxCnc = ProgrammeGcode({c}, {});
    EXPECT_EQ(texteLinuxCnc.substr(0, 2), "%\n");
    // The expected ending is five characters long, counting its two line breaks.
    EXPECT_EQ(texteLinuxCnc.substr(texteLinuxCnc.size() - 5), "M2\n%\n");
}

TEST(Gcode, OptionsRefusees) {
    struct Cas {
        tOptionsGcode options;
        const char* message;
    };
    // Starts from the default options and changes only what the case is about, so that the refusal
    // comes from that change.
    const auto avec = [](auto modifier) {
        tOptionsGcode o;
        modifier(o);
        return o;
    };
    // The line break in the tool command would add a block of its own to the program, here a rapid
    // move. A cutting height is refused both without a safety height and when it lies above it.
    const Cas cas[] = {
        {avec([](tOptionsGcode& o) { o.decimales = 0; }), "décimales"},
        {avec([](tOptionsGcode& o) { o.decimales = 7; }), "décimales"},
        {avec([](tOptionsGcode& o) { o.avance = -1; }), "avance"},
        {avec([](tOptionsGcode& o) { o.outilMarche = "M3\nG0 X0"; }), "une ligne"},
        {avec([](tOptionsGcode& o) { o.zCoupe = -1; }), "--z-surete"},
        {avec([](tOptionsGcode& o) {
             o.zSurete = 1;
             o.zCoupe = 2;
         }),
         "sous la hauteur de sûreté"},
    };
    for (const Cas& c : cas) {
        try {
            // With no contour to write, only the options can cause the refusal, so they must be
            // checked even when there is nothing to cut.
            ProgrammeGcode({}, c.options);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the other cases still run.
            ADD_FAILURE() << "accepté : " << c.message;
        } catch (const ErreurGcode& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The coordinate is a finite double but far too large to be written on the grid, and must
    // raise the same error type as a bad option.
    const tContour loin = {{false, {0, 0}, {1e300, 0}, {}, true}};
    EXPECT_THROW(ProgrammeGcode({loin}, {}), ErreurGcode);
}
