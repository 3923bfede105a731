/*
 * Checks the cutting list computed from structural members: lengths, rolling data, end cuts,
 * grouping, splitting to bar length, warnings and CSV. MembresDebit is fed in two ways: the Debit
 * fixture converts a drawn sketch and takes the tBilanSoudure returned by ConstructionSoudee,
 * while the plain tests fill a tBilanSoudure by hand from ligne, arc and polaire. The members it
 * returns are then checked directly or passed to GrouperPieces, CsvDebit and AlertesCintrage. End
 * cuts depend on which ends coincide, so moving one hand-built element can change its neighbours'
 * cuts and the expected groups.
 */
#include "app/ListeDebit.h"
#include "pipeline/fctWeldment.h"
#include "tests/DossierTemporaire.h"
#include "tests/pipeline/Atelier.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace kestrel;
using kestrel::test::AtelierCao;
using ::testing::HasSubstr;

namespace {

constexpr double kPi = std::numbers::pi;

// Relative error (absolute near zero) of a computed figure.
void attendu(double calcule, double exact, const std::string& quoi) {
    // The bound turns from absolute to relative at magnitude 1: an exact 0 allows 1e-9, an exact
    // 2500 allows 2.5e-6. A NaN fails, because its comparison is false.
    EXPECT_LE(std::fabs(calcule - exact), 1e-9 * std::max(1.0, std::fabs(exact)))
        << quoi << " : " << calcule << " au lieu de " << exact;
}

// Structural members built on the stand-in engine from the drawn source
// sketch, as the weldment command builds them, then listed.
struct Debit : AtelierCao {
    // Must stay declared before profil, whose initializer uses it: members are initialized in
    // declaration order.
    test::DossierTemporaire temporaire;
    std::filesystem::path profil = temporaire / "tube_40x40.SLDLFP";
    Debit() {
        std::ofstream(profil) << "profil";
        // This construction line is in the source sketch before a test adds its own geometry, and
        // it yields no member: CercleDessine adds one circle and expects exactly one member.
        source->AjouterLigne({0, -1000, 0}, {0, -999, 0})->SetConstructionGeometry(true);
        fenetre.edit4 = "Ligne1@Esquisse1";
    }
    // The order matters: the conversion comes first, then the members are built in doc, and only
    // then are they measured. Sketch geometry and mode settings must therefore be in place before
    // the call. The size check is non-fatal, so a mismatch is reported and the list is still
    // returned.
    std::vector<tMembreDebit> lister(const tOptionsDebit& options = {}) {
        convertir();
        const tBilanSoudure bilan = ConstructionSoudee(doc, profil.string());
        EXPECT_EQ(bilan.membres.size(), tabWeldment.size());
        return MembresDebit(bilan, profil.string(), options);
    }
};

// A member built by hand from element geometry (no feature: no name).
tMembreCree membre(std::vector<tElementCree> elements) {
    tMembreCree m;
    m.elements = std::move(elements);
    return m;
}

tElementCree ligne(tVct a, tVct b) {
    tElementCree e;
    e.genre = tElementCree::Ligne;
    e.debut = a;
    e.fin = b;
    return e;
}

// A sens of 1 runs counterclockwise from a to b and -1 clockwise. The radius isn't stored here; it
// follows from the distance between centre and ends, so a and b must be equally far from c.
tElementCree arc(tVct c, tVct a, tVct b, int sens) {
    tElementCree e;
    e.genre = tElementCree::Arc;
    e.centre = c;
    e.debut = a;
    e.fin = b;
    e.sens = sens;
    return e;
}

// The angle is in degrees, counterclockwise from the X axis. The result lies at Z = 0 whatever the
// Z of c.
tVct polaire(tVct c, double r, double degres) {
    return {c[0] + r * std::cos(degres * kPi / 180), c[1] + r * std::sin(degres * kPi / 180), 0};
}

} // namespace

// A drawn circle is one rolled piece: the whole turn, closed on itself.
TEST_F(Debit, CercleDessine) {
    // Start and end are the same point, 12.5 from the centre, which must be read as a sweep of 360
    // and not of 0.
    source->AjouterArc({5, 5, 0}, {17.5, 5, 0}, {17.5, 5, 0}, 1);
    tOptionsDebit o;
    o.prise = 15;
    const auto m = lister(o);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].pieces.size(), 1u);
    const tPieceDebit& p = m[0].pieces[0];
    EXPECT_EQ(p.genre, GenrePiece::Cintree);
    EXPECT_EQ(p.profil, "tube_40x40.SLDLFP");
    EXPECT_EQ(p.repere, "Membre structurel1");
    attendu(p.rayon, 12.5, "rayon");
    attendu(p.balayage, 360, "balayage");
    attendu(p.longueur, 2 * kPi * 12.5, "longueur d'arc");
    // The grip is added once per end, so 15 gives 30 more. The member's length below leaves the
    // grips out: 78.54 against a developed 108.54.
    attendu(p.developpee, 2 * kPi * 12.5 + 30, "longueur développée");
    attendu(m[0].longueur, 2 * kPi * 12.5, "longueur du membre");
    // An empty optional means a free end, while 0 means a square cut against a neighbour. The ring
    // is its own neighbour, so both ends hold a value.
    ASSERT_TRUE(p.coupeDebut && p.coupeFin) << "l'anneau se referme sur lui-même";
    attendu(*p.coupeDebut, 0, "coupe au début");
    attendu(*p.coupeFin, 0, "coupe à la fin");
}

// A semicircle between two straights, each a member: tangent junctions cut
// square, free ends have no neighbour, a straight has no grip.
TEST_F(Debit, DemiCercleEntreDeuxDroites) {
    const double r = 30, l = 80;
    source->AjouterLigne({-r, -l, 0}, {-r, 0, 0});
    // Running clockwise from (-30, 0), the arc passes over the top and comes down at (30, 0). Its
    // tangent is vertical at both ends, like the two straights, hence the zero cuts.
    source->AjouterArc({0, 0, 0}, {-r, 0, 0}, {r, 0, 0}, -1);
    source->AjouterLigne({r, 0, 0}, {r, -l, 0});
    tOptionsDebit o;
    o.prise = 10;
    const auto m = lister(o);
    ASSERT_EQ(m.size(), 3u);
    for (const auto& membre : m) {
        ASSERT_EQ(membre.pieces.size(), 1u) << membre.nom;
    }
    const tPieceDebit &a = m[0].pieces[0], &b = m[1].pieces[0], &c = m[2].pieces[0];
    EXPECT_EQ(a.genre, GenrePiece::Droite);
    EXPECT_EQ(b.genre, GenrePiece::Cintree);
    EXPECT_EQ(c.genre, GenrePiece::Droite);
    attendu(a.longueur, l, "première droite");
    attendu(a.developpee, l, "une droite n'a pas de prise");
    attendu(c.longueur, l, "seconde droite");
    attendu(b.rayon, r, "rayon");
    attendu(b.balayage, 180, "balayage");
    attendu(b.longueur, kPi * r, "longueur d'arc");
    attendu(b.developpee, kPi * r + 20, "longueur développée");
    EXPECT_FALSE(a.coupeDebut) << "bout libre";
    EXPECT_FALSE(c.coupeFin) << "bout libre";
    for (const auto& coupe : {a.coupeFin, b.coupeDebut, b.coupeFin, c.coupeDebut}) {
        ASSERT_TRUE(coupe);
        attendu(*coupe, 0, "jonction tangente");
    }
}

// Corners between straight members: the angle between the two tangents,
// whichever way each member runs.
TEST(ListeDebit, AnglesDeCoupeAuxCoins) {
    struct Cas {
        tVct suite;
        bool inverse; // the second member drawn towards the corner
        double angle;
    };
    const tVct coin{100, 0, 0};
    // The first member arrives along +X, so the expected angle is the change of direction and not
    // the inside angle of the corner: going straight on gives 0. In the 135 case the second member
    // is drawn towards the corner, at -45 degrees; its direction has to be reversed before
    // comparing, or the result would be 45.
    for (const Cas& cas :
         {Cas{{100, 50, 0}, false, 90}, Cas{{100, 50, 0}, true, 90},
          Cas{polaire(coin, 50, 60), false, 60}, Cas{polaire(coin, 50, 135), true, 135},
          Cas{polaire(coin, 50, 0), false, 0}}) {
        tBilanSoudure bilan;
        bilan.membres.push_back(membre({ligne({0, 0, 0}, coin)}));
        bilan.membres.push_back(
            membre({cas.inverse ? ligne(cas.suite, coin) : ligne(coin, cas.suite)}));
        const auto m = MembresDebit(bilan, "p.SLDLFP", {});
        ASSERT_EQ(m.size(), 2u);
        const auto& p = m[0].pieces.at(0);
        const auto& q = m[1].pieces.at(0);
        ASSERT_TRUE(p.coupeFin);
        attendu(*p.coupeFin, cas.angle, "coupe du premier membre");
        // Drawn towards the corner, the second member touches it with its end instead of its
        // start, so the cut and the free end swap places.
        const auto& autre = cas.inverse ? q.coupeFin : q.coupeDebut;
        ASSERT_TRUE(autre);
        attendu(*autre, cas.angle, "coupe du second membre");
        EXPECT_FALSE(p.coupeDebut);
        EXPECT_FALSE(cas.inverse ? q.coupeDebut : q.coupeFin);
    }
}

// A bi-arc chain in one member: each arc a rolled piece of its own radius,
// the junction between them tangent.
TEST(ListeDebit, ChaineBiArc) {
    // The first arc has radius 20 and turns counterclockwise from -90 to 0 degrees; the second has
    // radius 50 and turns clockwise from 180 to 120. Both head along +Y at (20, 20), so the
    // junction is tangent although the curvature changes side.
    const tVct c1{0, 20, 0}, c2{70, 20, 0};
    const tVct jonction{20, 20, 0};
    tBilanSoudure bilan;
    bilan.membres.push_back(
        membre({arc(c1, {0, 0, 0}, jonction, 1), arc(c2, jonction, polaire(c2, 50, 120), -1)}));
    tOptionsDebit o;
    o.prise = 25;
    const auto m = MembresDebit(bilan, "C:\\profils\\IPE 80.SLDLFP", o);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].pieces.size(), 2u);
    const auto &a = m[0].pieces[0], &b = m[0].pieces[1];
    // The folder is dropped at backslashes too, whatever platform the test runs on.
    EXPECT_EQ(a.profil, "IPE 80.SLDLFP");
    // A member of several pieces numbers them from 1 after its name, which is empty here. A
    // one-piece member keeps its bare name, as CercleDessine shows.
    EXPECT_EQ(a.repere, ".1");
    EXPECT_EQ(b.repere, ".2");
    attendu(a.rayon, 20, "premier rayon");
    attendu(a.balayage, 90, "premier balayage");
    attendu(a.longueur, 10 * kPi, "premier arc");
    attendu(a.developpee, 10 * kPi + 50, "premier arc développé");
    attendu(b.rayon, 50, "second rayon");
    attendu(b.balayage, 60, "second balayage");
    attendu(b.longueur, 50 * kPi / 3, "second arc");
    attendu(m[0].longueur, 10 * kPi + 50 * kPi / 3, "longueur du membre");
    ASSERT_TRUE(a.coupeFin && b.coupeDebut);
    attendu(*a.coupeFin, 0, "jonction du bi-arc");
    attendu(*b.coupeDebut, 0, "jonction du bi-arc");
    EXPECT_FALSE(a.coupeDebut);
    EXPECT_FALSE(b.coupeFin);
}

// A spline converted either way: the list measures exactly what the CAD
// system was asked to create, element for element.
TEST_F(Debit, SplineMesureeSurLesElementsCrees) {
    source->AjouterSpline({0, 0, 0, 60, 0, 0, 90, 80, 0, -100, -40, 0});
    // Both passes share one fixture, so the sketch is converted again with the new tolerance, and
    // the segments must be fetched after lister to match its pieces.
    for (const double tolerance : {0.0, 0.05}) {
        mode.tolerance = tolerance;
        const auto m = lister();
        ASSERT_EQ(m.size(), 1u);
        const auto crees = cible()->Segments();
        // Fatal, because the loop pairs pieces and segments by index.
        ASSERT_EQ(m[0].pieces.size(), crees.size()) << "tolérance " << tolerance;
        double total = 0;
        for (std::size_t i = 0; i < crees.size(); ++i) {
            const auto& p = m[0].pieces[i];
            attendu(p.longueur, crees[i]->GetLength(), "longueur de " + p.repere);
            total += p.longueur;
            if (p.genre == GenrePiece::Cintree) {
                const auto a = cad::Caster<cad::ISketchArc>(crees[i]);
                ASSERT_TRUE(a) << p.repere;
                const auto c = a->GetCenterPoint2(), d = a->GetStartPoint2();
                attendu(p.rayon, std::hypot(d->X() - c->X(), d->Y() - c->Y()),
                        "rayon de " + p.repere);
            }
            if (i > 0) {
                ASSERT_TRUE(p.coupeDebut) << p.repere;
                EXPECT_LT(*p.coupeDebut, 1e-6) << "la chaîne est tangente : " << p.repere;
            }
        }
        attendu(m[0].longueur, total, "longueur du membre");
    }
}

// Identical pieces grouped: same profile, kind, radius and length within
// 0.01, and cut angles in either order.
TEST(ListeDebit, PiecesIdentiquesGroupees) {
    tBilanSoudure bilan;
    // Each straight or arc gets its own y, so no ends meet and no cut angle enters the comparison
    // until the right-angled corner below.
    const auto droite = [&](double y, double l) {
        bilan.membres.push_back(membre({ligne({0, y, 0}, {l, y, 0})}));
    };
    const auto cintree = [&](double y, double r, double degres) {
        const tVct c{500, y, 0};
        bilan.membres.push_back(membre({arc(c, polaire(c, r, 0), polaire(c, r, degres), 1)}));
    };
    droite(0, 100);
    droite(10, 100);
    droite(20, 100.004); // within 0.01
    droite(30, 100.02);  // beyond
    cintree(0, 30, 90);
    // The sweep shrinks as the radius grows, which keeps the arc length at 15π, about 47.12. The
    // radii differ by 0.005, within the 0.01 allowed.
    cintree(100, 30.005, 90 * 30 / 30.005); // same radius and length within 0.01
    cintree(200, 31, 90 * 30 / 31);         // same length, other radius
    // Two straights meeting at a right angle, the second drawn from the
    // corner: the one ends with the 90° cut, the other starts with it.
    bilan.membres.push_back(membre({ligne({0, 300, 0}, {100, 300, 0})}));
    bilan.membres.push_back(membre({ligne({100, 300, 0}, {100, 400, 0})}));
    const auto lignes = GrouperPieces(MembresDebit(bilan, "p.SLDLFP", {}));
    // Nine pieces make five lines, in order of first appearance: three straights, one straight,
    // two arcs, one arc and the two corner pieces. The corner pieces are 100 long like the first
    // group, but their 90° cut keeps them apart.
    ASSERT_EQ(lignes.size(), 5u);
    EXPECT_EQ(lignes[0].quantite, 3u);
    EXPECT_EQ(lignes[0].reperes.size(), 3u);
    EXPECT_EQ(lignes[1].quantite, 1u);
    attendu(lignes[1].piece.longueur, 100.02, "droite à part");
    EXPECT_EQ(lignes[2].quantite, 2u) << "arcs de même rayon et longueur";
    EXPECT_EQ(lignes[2].piece.genre, GenrePiece::Cintree);
    EXPECT_EQ(lignes[3].quantite, 1u) << "rayon différent";
    attendu(lignes[3].piece.rayon, 31, "rayon à part");
    EXPECT_EQ(lignes[4].quantite, 2u) << "coupes à 90° à l'un ou l'autre bout";
    // The group is represented by its first piece, the one that ends at the corner, so the angle
    // is found in coupeFin.
    ASSERT_TRUE(lignes[4].piece.coupeFin);
    attendu(*lignes[4].piece.coupeFin, 90, "coin");

    // Another profile is another piece.
    auto autres = MembresDebit(bilan, "q.SLDLFP", {});
    auto tous = MembresDebit(bilan, "p.SLDLFP", {});
    tous.insert(tous.end(), autres.begin(), autres.end());
    // Five lines for each profile: nothing merges across the two names, although the geometry is
    // identical.
    EXPECT_EQ(GrouperPieces(tous).size(), 10u);
}

// Pieces longer than the stock: split evenly, rolled ones with room for
// both grips, the inner cuts square; a chain is cut at its junctions first.
TEST(ListeDebit, DecoupeALaLongueurDeBarre) {
    tBilanSoudure bilan;
    bilan.membres.push_back(membre({ligne({0, 0, 0}, {2500, 0, 0})}));
    const tVct c{0, 5000, 0};
    // The arc is 500π long, about 1570.8. With two grips of 100, a bar of 1000 leaves 800 for the
    // arc itself, so two pieces are needed, each 785.4 long and 985.4 developed.
    bilan.membres.push_back(membre({arc(c, polaire(c, 500, 0), polaire(c, 500, 180), 1)}));
    bilan.membres.push_back(membre({ligne({0, -100, 0}, {1000, -100, 0})}));
    // Two arcs of 600 each: 1,200 in all, but each fits a bar.
    const tVct d{0, -5000, 0}, e{0, -5000 - 2 * 600 / kPi, 0};
    // The centres are two radii apart, so the first half turn ends where the second begins. Each
    // arc develops to 600 + 200 = 800 and fits a bar, so neither is split further.
    bilan.membres.push_back(
        membre({arc(d, polaire(d, 600 / kPi, 90), polaire(d, 600 / kPi, 270), 1),
                arc(e, polaire(e, 600 / kPi, 90), polaire(e, 600 / kPi, 270), -1)}));
    tOptionsDebit o;
    o.barre = 1000;
    o.prise = 100;
    const auto m = MembresDebit(bilan, "p.SLDLFP", o);
    ASSERT_EQ(m[0].pieces.size(), 3u) << "2 500 en barres de 1 000";
    for (const auto& p : m[0].pieces) {
        attendu(p.longueur, 2500.0 / 3, p.repere);
        EXPECT_LE(p.developpee, o.barre);
    }
    // Split pieces carry their rank and the number of parts after the member's name, which is
    // empty here.
    EXPECT_EQ(m[0].pieces[1].repere, " (2/3)");
    ASSERT_EQ(m[1].pieces.size(), 2u) << "500 π développés avec 2 × 100 de prise";
    for (const auto& p : m[1].pieces) {
        attendu(p.balayage, 90, "balayage d'une moitié");
        attendu(p.rayon, 500, "rayon d'une moitié");
        attendu(p.developpee, 250 * kPi + 200, "développée d'une moitié");
    }
    ASSERT_TRUE(m[1].pieces[0].coupeFin && m[1].pieces[1].coupeDebut);
    EXPECT_EQ(*m[1].pieces[0].coupeFin, 0.0) << "coupe intérieure d'équerre";
    EXPECT_FALSE(m[1].pieces[0].coupeDebut) << "le bout libre le reste";
    EXPECT_EQ(m[2].pieces.size(), 1u) << "juste la longueur de la barre";
    ASSERT_EQ(m[3].pieces.size(), 2u) << "coupée à la jonction seulement";
    attendu(m[3].pieces[0].developpee, 800, "un arc et ses prises");

    // Two grips of 500 use up the whole bar of 1000 and leave nothing for the arc, so no number of
    // pieces would do.
    o.prise = 500;
    EXPECT_THROW(MembresDebit(bilan, "p.SLDLFP", o), ErreurDebit)
        << "la barre ne tient pas les prises";
}

// Below the profile's minimum rolling radius: flagged, with a French
// message; the table wins over the single value, by file name or stem.
TEST(ListeDebit, RayonSousLeMinimumDuProfil) {
    tBilanSoudure bilan;
    for (const double r : {20.0, 30.0}) {
        const tVct c{0, 100 * r, 0};
        bilan.membres.push_back(membre({arc(c, polaire(c, r, 0), polaire(c, r, 90), 1)}));
    }
    bilan.membres.push_back(membre({ligne({0, 0, 0}, {1, 0, 0})}));
    struct Cas {
        std::string nom;
        tOptionsDebit options;
        double rayonMin;
        std::vector<bool> signales;
    };
    tOptionsDebit seul, table, tige, autreProfil;
    seul.rayonCintrageMin = 25;
    table.rayonCintrageMin = 25;
    // The name matches despite the different case, and its 35 replaces the single value of 25, so
    // the radius of 30 is flagged as well as that of 20.
    table.table = {{"autre.SLDLFP", 100}, {"TUBE_40x40.sldlfp", 35}};
    tige.table = {{"tube_40x40", 15}};
    // With no matching row and no single value, the minimum stays 0 and nothing is flagged.
    autreProfil.table = {{"autre", 100}};
    for (const Cas& cas :
         {Cas{"aucun minimum", {}, 0, {false, false, false}},
          Cas{"minimum seul", seul, 25, {true, false, false}},
          Cas{"table par nom de fichier", table, 35, {true, true, false}},
          Cas{"table par nom sans extension", tige, 15, {false, false, false}},
          Cas{"profil absent de la table", autreProfil, 0, {false, false, false}}}) {
        const auto m = MembresDebit(bilan, "/profils/tube_40x40.SLDLFP", cas.options);
        std::size_t attendues = 0;
        for (std::size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].pieces.at(0).sousRayonMin, cas.signales[i])
                << cas.nom << ", membre " << i;
            // The minimum is reported on the straight piece too, though a straight is never
            // flagged in these cases.
            EXPECT_EQ(m[i].pieces.at(0).rayonMin, cas.rayonMin) << cas.nom;
            attendues += cas.signales[i] ? 1 : 0;
        }
        const auto alertes = AlertesCintrage(m);
        EXPECT_EQ(alertes.size(), attendues) << cas.nom;
        if (!alertes.empty()) {
            // The first warning concerns the arc of radius 20, which comes first and is flagged in
            // both cases that warn. Appending .000 to an int works only while the minimums here
            // are whole numbers.
            EXPECT_THAT(alertes[0], HasSubstr("cintrée au rayon 20.000, sous le rayon de cintrage "
                                              "minimal " +
                                              std::to_string(int(cas.rayonMin)) +
                                              ".000 du profil tube_40x40.SLDLFP"));
            const auto csv = CsvDebit(GrouperPieces(m), '.');
            EXPECT_THAT(csv, HasSubstr("sous le rayon de cintrage minimal")) << cas.nom;
        }
    }
}

// The table of minimum radii as a spreadsheet saves it, and its faults.
TEST(ListeDebit, TableDeCintrage) {
    test::DossierTemporaire dossier;
    // Each call overwrites the same table.csv, so a table must be read before the next is written.
    // Binary mode keeps the line endings exactly as given.
    const auto ecrire = [&](const std::string& texte) {
        const auto chemin = dossier / "table.csv";
        std::ofstream(chemin, std::ios::binary) << texte;
        const std::u8string u8 = chemin.u8string();
        return std::string(u8.begin(), u8.end());
    };
    // The separator is settled line by line: with a ';' present, the comma in 120,5 is a decimal
    // mark, while in "IPE 80, 400" the comma separates and the space after it is dropped. The
    // heading, the # line and the blank line give no entry.
    const auto t = LireTableCintrage(ecrire("\xEF\xBB\xBFProfil;Rayon minimal\r\n"
                                            "# tubes\r\n"
                                            "tube_40x40.SLDLFP;120,5\r\n"
                                            "\r\n"
                                            "IPE 80, 400\n"
                                            "plat\t35\n"));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], (std::pair<std::string, double>{"tube_40x40.SLDLFP", 120.5}));
    EXPECT_EQ(t[1], (std::pair<std::string, double>{"IPE 80", 400}));
    EXPECT_EQ(t[2], (std::pair<std::string, double>{"plat", 35}));

    // Line numbers count from 1. A negative radius is refused like unreadable text, and a space
    // alone doesn't separate, since profile names may contain one.
    const std::vector<std::pair<std::string, std::string>> fautes{
        {"tube;40\nplat;trente\n", "ligne 2 : rayon illisible « trente »"},
        {"tube;-4\n", "ligne 1 : rayon illisible « -4 »"},
        {"tube;40\nplat 35\n", "ligne 2 : pas de séparateur"},
        {";40\n", "ligne 1 : profil sans nom"},
    };
    for (const auto& [texte, message] : fautes) {
        try {
            LireTableCintrage(ecrire(texte));
            ADD_FAILURE() << "table acceptée : " << texte;
        } catch (const ErreurDebit& e) {
            EXPECT_THAT(e.what(), HasSubstr(message)) << texte;
        }
    }
    EXPECT_THROW(LireTableCintrage((dossier / "absente.csv").string()), ErreurDebit);
}

// The CSV as a French spreadsheet opens it: a byte order mark, ';' between
// columns, the decimal separator asked for, fields with ';' quoted.
TEST(ListeDebit, CsvEnColonnes) {
    tBilanSoudure bilan;
    const tVct c{0, 0, 0};
    // A quarter turn of radius 12.5 is 19.635 long, or 39.635 with two grips of 10. It ends
    // heading along -X, as the straight does, so their shared cut is 0.
    bilan.membres.push_back(membre({arc(c, polaire(c, 12.5, 0), polaire(c, 12.5, 90), 1),
                                    ligne(polaire(c, 12.5, 90), {-100, 12.5, 0})}));
    tOptionsDebit o;
    o.prise = 10;
    o.rayonCintrageMin = 5;
    const auto m = MembresDebit(bilan, "profils/tube;rond.SLDLFP", o);
    for (const char virgule : {'.', ','}) {
        const std::string csv = CsvDebit(GrouperPieces(m), virgule);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix: the byte order mark must come first.
        ASSERT_EQ(csv.rfind("\xEF\xBB\xBFRepères;Quantité;Profil;Genre;Rayon;", 0), 0u);
        const std::string v(1, virgule);
        // Cut angles have two decimals and the other measures three. The free end leaves its field
        // empty rather than 0, and so does a straight's radius and sweep.
        EXPECT_THAT(csv,
                    HasSubstr(".1;1;\"tube;rond.SLDLFP\";cintrée;12" + v + "500;90" + v + "000;19" +
                              v + "635;39" + v + "635;;0" + v + "00;5" + v + "000;\r\n"));
        EXPECT_THAT(csv, HasSubstr(".2;1;\"tube;rond.SLDLFP\";droite;;;100" + v + "000;100" + v +
                                   "000;0" + v + "00;;5" + v + "000;\r\n"));
    }
}
