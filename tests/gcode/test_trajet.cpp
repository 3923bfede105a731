// The path a program makes the machine follow, read back: modal motion,
// units, comments, incremental centres; what a controller would read
// otherwise is refused with its line; and the writer's own programs read
// back onto the contours they were written from.
#include "gcode/Trajet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace kestrel::gcode;

namespace {

using G = tMouvement::Genre;

struct tAttendu {
    G genre;
    // Ends and centre are absolute and in millimetres, even for a program in inches. The centre
    // and direction are compared only for arcs.
    double x0, y0, x1, y1;
    double cx = 0, cy = 0;
    bool antihoraire = true;
};

struct tCasLecture {
    const char* nom;
    std::string programme;
    // The unit in force at the end of the program: the case that starts in G20 and ends in G21
    // expects false.
    bool pouces;
    std::vector<tAttendu> mouvements;
};

TEST(TrajetGcode, MouvementsLusCommeUnControleur) {
    const std::vector<tCasLecture> cas = {
        {"modal, commentaires, mots sans effet",
         "%\n(entête)\nG17 G21 G90 G94\nF1000\nG0 X1 Y2\nM3 S1000\nG1 X5 ; la suite\n"
         "Y6\nG1 Z-1\nG3 X3 Y8 I-2 J0\nX1 Y6 J-2\nG2 X-1 Y6 I-1 (sens horaire)\nM5\nM2\n%\n",
         false,
         {{G::Rapide, 0, 0, 1, 2},
          {G::Ligne, 1, 2, 5, 2},
          {G::Ligne, 5, 2, 5, 6},
          {G::Arc, 5, 6, 3, 8, 3, 6, true},
          {G::Arc, 3, 8, 1, 6, 3, 6, true},
          {G::Arc, 1, 6, -1, 6, 0, 6, false}}},
        {"pouces puis millimètres, minuscules",
         "g20 g0 x1 y0\ng1 x2\ng21\ng1 x0 y0\n",
         false,
         {{G::Rapide, 0, 0, 25.4, 0}, {G::Ligne, 25.4, 0, 50.8, 0}, {G::Ligne, 50.8, 0, 0, 0}}},
        {"en pouces jusqu'au bout, centre en pouces",
         "G20\nG0 X0 Y1\nG2 X1 Y0 I0 J-1\n",
         true,
         {{G::Rapide, 0, 0, 0, 25.4}, {G::Arc, 0, 25.4, 25.4, 0, 0, 0, false}}},
        {"cercle entier",
         "G0 X10 Y0\nG3 X10 Y0 I-10 J0\n",
         false,
         {{G::Rapide, 0, 0, 10, 0}, {G::Arc, 10, 0, 10, 0, 0, 0, true}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const tTrajet t = LireTrajet(c.programme);
        EXPECT_EQ(t.pouces, c.pouces);
        // Must stop the case when the counts differ, because the loop indexes both lists.
        ASSERT_EQ(t.mouvements.size(), c.mouvements.size());
        for (std::size_t i = 0; i < c.mouvements.size(); ++i) {
            SCOPED_TRACE(i);
            const tMouvement& m = t.mouvements[i];
            const tAttendu& a = c.mouvements[i];
            EXPECT_EQ(m.genre, a.genre);
            EXPECT_NEAR(m.debut.x, a.x0, 1e-12);
            EXPECT_NEAR(m.debut.y, a.y0, 1e-12);
            EXPECT_NEAR(m.fin.x, a.x1, 1e-12);
            EXPECT_NEAR(m.fin.y, a.y1, 1e-12);
            if (a.genre == G::Arc) {
                EXPECT_NEAR(m.centre.x, a.cx, 1e-12);
                EXPECT_NEAR(m.centre.y, a.cy, 1e-12);
                EXPECT_EQ(m.antihoraire, a.antihoraire);
            }
        }
    }
}

// All three arcs are centred on the origin with radius 5: from (3, 4), I-3 J-4 leads to (0, 0).
TEST(TrajetGcode, LongueursDesMouvements) {
    const tTrajet t =
        LireTrajet("G0 X3 Y4\nG3 X-3 Y4 I-3 J-4\nG3 X3 Y4 I3 J-4\nG2 X3 Y4 I-3 J-4\n");
    ASSERT_EQ(t.mouvements.size(), 4u);
    // The angle of (3, 4) is about 53.13°. The first arc goes from there to 126.87°, a turn of π -
    // 2a and a length of about 6.435. The second covers the rest of the circle, about 24.981, and
    // the two add up to 10π.
    const double r = 5, a = std::atan2(4.0, 3.0);
    EXPECT_NEAR(Longueur(t.mouvements[0]), 5, 1e-12);
    // Over the top counter-clockwise, back the long way round, then a whole
    // circle clockwise.
    EXPECT_NEAR(Longueur(t.mouvements[1]), r * (std::numbers::pi - 2 * a), 1e-12);
    EXPECT_NEAR(Longueur(t.mouvements[2]), r * (std::numbers::pi + 2 * a), 1e-12);
    EXPECT_NEAR(Longueur(t.mouvements[3]), 2 * std::numbers::pi * r, 1e-12);
}

TEST(TrajetGcode, CeQuUnControleurLiraitAutrementEstRefuse) {
    // The line number is part of the expected text. G18 alone passes, and the refusal falls on the
    // arc that follows it. A program that starts with "X1 Y1" is refused because no motion word
    // has been given yet, and "Y1e999" gets the same message as a Y with no number.
    const struct {
        const char* programme;
        const char* raison;
    } cas[] = {
        {"G0 X1\nG91\nG1 X1\n", "ligne 2 : coordonnées relatives (G91)"},
        {"G0 X1\nG2 X2 Y0 R1\n", "ligne 2 : arc donné par son rayon (R)"},
        {"G18\nG2 X1 Y0 I1\n", "ligne 2 : arc hors du plan G17"},
        {"G0 X1 Y1\nG3 X2 Y2\n", "ligne 2 : arc sans centre (I, J)"},
        {"G1 X1 I2\n", "ligne 1 : I ou J sans G2 ni G3"},
        {"X1 Y1\n", "ligne 1 : déplacement sans G0, G1, G2 ni G3"},
        {"G0 X0\nG28 X0 Y0\n", "ligne 2 : G28 non lu"},
        {"G1 X1 (sans fin\n", "ligne 1 : commentaire non fermé"},
        {"G1 X1 Y\n", "ligne 1 : la lettre Y attend un nombre"},
        {"G1 X1 Y1e999\n", "ligne 1 : la lettre Y attend un nombre"},
        {"G1 X1 #1\n", "ligne 1 : « # » inattendu"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.programme);
        try {
            LireTrajet(c.programme);
            // Records the failure and goes on to the next program, so that one run shows every
            // program wrongly accepted.
            ADD_FAILURE() << "lu sans erreur";
        } catch (const ErreurGcode& e) {
            EXPECT_NE(std::string(e.what()).find(c.raison), std::string::npos) << e.what();
        }
    }
}

// The point halfway along a move, from its own centre and direction.
tPoint2 milieu(const tMouvement& m) {
    if (m.genre != G::Arc) {
        return {(m.debut.x + m.fin.x) / 2, (m.debut.y + m.fin.y) / 2};
    }
    // The radius and the starting angle are taken from the start point alone. The end plays its
    // part through Longueur().
    const double r = std::hypot(m.debut.x - m.centre.x, m.debut.y - m.centre.y);
    const double a0 = std::atan2(m.debut.y - m.centre.y, m.debut.x - m.centre.x);
    // Length over radius gives the size of the turn, and the direction gives its sign. For the
    // clockwise circle from (100, 0) around (90, 0), b is -2π, and half of it leads to (80, 0),
    // opposite the start.
    const double b = Longueur(m) / r * (m.antihoraire ? 1 : -1);
    return {m.centre.x + r * std::cos(a0 + b / 2), m.centre.y + r * std::sin(a0 + b / 2)};
}

// The writer's programs, read back: one rapid per contour, and every cut
// ends within a grid step of the contour element it comes from, in both
// units and with the tool and Z commands between the cuts.
TEST(TrajetGcode, ProgrammesDuRedacteurRelusSurLeursContours) {
    // Two lines, a quarter circle of radius 10 and a half circle of radius 25 that returns to the
    // first point, so the contour is closed.
    const tContour carre = {
        {false, {10, 10}, {40, 10}, {}, true},
        {true, {40, 10}, {50, 20}, {40, 20}, true},
        {false, {50, 20}, {50, 40}, {}, true},
        {true, {50, 40}, {10, 10}, {30, 25}, true},
    };
    // One element with equal ends, which stands for a whole clockwise circle of radius 10.
    const tContour cercle = {
        {true, {100, 0}, {100, 0}, {90, 0}, false},
    };
    for (const bool pouces : {false, true}) {
        for (const int decimales : {2, 4}) {
            SCOPED_TRACE(std::to_string(pouces) + " " + std::to_string(decimales));
            // The tool and Z commands are switched on so that the reader has to pass over them
            // without taking them for cuts or rapids.
            const tOptionsGcode o{.pouces = pouces,
                                  .decimales = decimales,
                                  .outilMarche = "M3 S12000",
                                  .outilArret = "M5",
                                  .zSurete = 5,
                                  .zCoupe = -1};
            tBilanGcode b;
            const tTrajet t = LireTrajet(ProgrammeGcode({carre, cercle}, o, &b));
            EXPECT_EQ(t.pouces, pouces);
            // LireTrajet() gives millimetres whatever the program's unit, so the step is converted
            // too: 2 decimals in inches allow 0.01 × 25.4 = 0.254 mm.
            const double pas = std::pow(10.0, -decimales) * (pouces ? 25.4 : 1.0);
            std::size_t rapides = 0, arcs = 0, lignes = 0;
            for (const tMouvement& m : t.mouvements) {
                rapides += m.genre == G::Rapide;
                arcs += m.genre == G::Arc;
                lignes += m.genre == G::Ligne;
                if (m.genre == G::Rapide) {
                    continue;
                }
                // Every cut lies on one of the contours' elements: its ends
                // within a grid step of them.
                bool surUnElement = false;
                for (const tContour* c : {&carre, &cercle}) {
                    for (const tElement& e : *c) {
                        // Tells whether a point is within one step of the element's full line or
                        // circle; the element's ends do not limit it.
                        const auto pres = [&](tPoint2 p) {
                            if (!e.arc) {
                                const double lx = e.fin.x - e.debut.x, ly = e.fin.y - e.debut.y;
                                const double l = std::hypot(lx, ly);
                                // The cross product over the length is the perpendicular distance.
                                // For the line from (10, 10) to (40, 10) and p = (25, 10.004), it
                                // is 0.004 × 30 / 30 = 0.004.
                                return std::fabs((p.x - e.debut.x) * ly - (p.y - e.debut.y) * lx) /
                                           l <=
                                       pas;
                            }
                            const double r =
                                std::hypot(e.debut.x - e.centre.x, e.debut.y - e.centre.y);
                            return std::fabs(std::hypot(p.x - e.centre.x, p.y - e.centre.y) - r) <=
                                   pas;
                        };
                        // One and the same element must accept the start, the end and the middle.
                        // The middle matters most for a whole circle, whose two ends are a single
                        // point and say nothing of its size. An arc must match an arc element, but
                        // a straight cut may also match an arc.
                        surUnElement =
                            surUnElement || (pres(m.debut) && pres(m.fin) && pres(milieu(m)) &&
                                             (m.genre != G::Arc || e.arc));
                    }
                }
                EXPECT_TRUE(surUnElement)
                    << m.debut.x << "," << m.debut.y << " → " << m.fin.x << "," << m.fin.y;
            }
            // The writer's own tally must agree with what is read back, with one rapid for each of
            // the two contours.
            EXPECT_EQ(rapides, b.nbContours);
            EXPECT_EQ(rapides, 2u);
            EXPECT_EQ(arcs, b.nbArcs);
            EXPECT_EQ(lignes, b.nbLignes);
            // Each closed contour ends where its rapid brought the machine.
            std::vector<std::size_t> debuts;
            for (std::size_t i = 0; i < t.mouvements.size(); ++i) {
                if (t.mouvements[i].genre == G::Rapide) {
                    debuts.push_back(i);
                }
            }
            // A closing entry past the last move, so that the last contour ends just before it, as
            // the others end just before the next rapid.
            debuts.push_back(t.mouvements.size());
            for (std::size_t k = 0; k + 1 < debuts.size(); ++k) {
                const tPoint2 a = t.mouvements[debuts[k]].fin;
                const tPoint2 z = t.mouvements[debuts[k + 1] - 1].fin;
                // Exact equality is meant: a closed contour must come back to the very coordinates
                // of its rapid, not merely within a step.
                EXPECT_EQ(a.x, z.x);
                EXPECT_EQ(a.y, z.y);
            }
        }
    }
}

} // namespace
