/*
 * Drives the engine through the automation-style interfaces a client would call, and checks the
 * B-spline to polynomial conversion on its own. The fixture opens one document and takes its
 * sketch manager and selection manager; the tests then open or build a sketch, create or select
 * segments, and read back lengths, type codes, names or the call journal. Both managers act on
 * that same document, so what one call opens or selects decides what the next one returns.
 * Sketches are also built directly on the document, which needs no sketch being edited, whereas
 * the manager's Create calls do. Refusals come in two forms, a null or false result and an
 * exception, and the tests pin down which one applies.
 */
#include "cad/interfaces.h"
#include "engine/Application.h"
#include "geometry/BSpline.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

using namespace kestrel::cad;
namespace engine = kestrel::engine;
using kestrel::tVct;

namespace {

constexpr double kPi = std::numbers::pi;

// GoogleTest builds a fresh fixture for each test, so no selection, sketch or journal entry
// carries over. The members initialise in the order they are declared: doc needs app, and both
// managers need doc, so reordering them would use a pointer not yet set.
struct Atelier : ::testing::Test {
    std::shared_ptr<engine::Application> app = std::make_shared<engine::Application>();
    std::shared_ptr<engine::Document> doc = app->NouveauDocument();
    Ref<ISketchManager> sm = doc->SketchManager();
    Ref<ISelectionMgr> sel = doc->SelectionManager();
};

// Reference de Boor evaluation of a B-spline, independent of the conversion.
tVct deBoor(int p, const std::vector<tVct>& P, const std::vector<double>& U, double u) {
    // Finds the knot span holding u. The test is <= so that a repeated knot is stepped over and
    // the span has a length; the bound on P.size() keeps the end of the domain in the last span.
    // With degree 3, knots 0 0 0 0 1 2 3 4 4 4 4 and u = 1.5, k goes from 3 to 4 and stops, since
    // U[5] = 2.
    int k = p;
    while (k + 1 < static_cast<int>(P.size()) && U[k + 1] <= u) {
        ++k;
    }
    // Only the p + 1 poles from k - p to k influence this span, and they are copied because the
    // rounds below overwrite them.
    std::vector<tVct> d(P.begin() + k - p, P.begin() + k + 1);
    for (int r = 1; r <= p; ++r) {
        // j runs downwards because d[j - 1] must still hold the previous round's value when d[j]
        // is computed from it.
        for (int j = p; j >= r; --j) {
            const int i = j + k - p;
            // The two knots enclose the span found above, U[i] being at or before U[k] and the
            // other at or after U[k + 1], so the divisor is not zero as long as that span has a
            // length.
            const double a = (u - U[i]) / (U[i + p + 1 - r] - U[i]);
            for (int c = 0; c < 3; ++c) {
                d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
            }
        }
    }
    // After p rounds, the last slot has blended all p + 1 poles and is the curve point.
    return d[p];
}

} // namespace

// InsertSketch is a toggle whose effect depends on the state: it closes the sketch being edited,
// otherwise opens the selected one, otherwise creates one.
TEST_F(Atelier, InsertSketchBasculeLEdition) {
    EXPECT_EQ(sm->ActiveSketch(), nullptr);
    sm->InsertSketch(true); // nothing selected: a new empty sketch
    auto nouvelle = sm->ActiveSketch();
    ASSERT_NE(nouvelle, nullptr);
    EXPECT_TRUE(nouvelle->GetSketchSegments().empty());
    // The same object is seen as a feature here, and its automatic name shows that numbering
    // starts at 1.
    EXPECT_EQ(Caster<IFeature>(Objet(nouvelle))->Name(), "Esquisse1");
    sm->InsertSketch(true); // editing: closes
    EXPECT_EQ(sm->ActiveSketch(), nullptr);

    // Building a sketch on the document does not start editing it; if it did, the InsertSketch
    // call below would close it.
    auto existante = doc->NouvelleEsquisse("Profil");
    existante->AjouterLigne({0, 0, 0}, {1, 1, 0});
    doc->Selectionner(existante);
    sm->InsertSketch(true); // a sketch selected: opens it
    EXPECT_EQ(sm->ActiveSketch(), existante);
    // Two sketches, Esquisse1 and Profil: closing the empty one did not delete it, and opening
    // Profil did not add a third.
    EXPECT_EQ(doc->Esquisses().size(), 2u);
}

TEST_F(Atelier, CreationSansEsquisseActiveNeDonneRien) {
    // The arguments of these three calls describe valid geometry, so the null can only come from
    // there being no sketch to receive it.
    EXPECT_EQ(sm->CreateLine(0, 0, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1), nullptr);
    EXPECT_EQ(sm->CreateParabola(0, 1, 0, 0, 0, 0, -1, 0.25, 0, 1, 0.25, 0), nullptr);
    // From here a sketch is being edited, so a null now means that the geometry itself was
    // refused.
    sm->InsertSketch(true);
    EXPECT_EQ(sm->CreateLine(1, 1, 0, 1, 1, 0), nullptr) << "ligne de longueur nulle";
    // Centre and start are both the origin, which gives a radius of 0 whatever the end point is.
    EXPECT_EQ(sm->CreateArc(0, 0, 0, 0, 0, 0, 1, 0, 0, 1), nullptr) << "arc de rayon nul";
    EXPECT_NE(sm->CreateLine(0, 0, 0, 1, 0, 0), nullptr);
}

TEST_F(Atelier, SensDesArcsCrees) {
    sm->InsertSketch(true);
    struct Cas {
        tVct c, s, e;
        double quartsDirect; // counter-clockwise sweep, in quarter turns
    };
    // The second case swaps the ends of the first: going counter-clockwise from 90 degrees to 0
    // takes three quarter turns. The third moves the centre to (2, 3) with radius 2, so its half
    // turn measures 2 pi. The last sweeps 0.3 radian, to cover an angle that is no multiple of a
    // quarter.
    const Cas cas[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 3},
        {{2, 3, 0}, {4, 3, 0}, {0, 3, 0}, 2},
        {{0, 0, 0}, {1, 0, 0}, {std::cos(0.3), std::sin(0.3), 0}, 0.3 / (kPi / 2)},
    };
    for (const auto& c : cas) {
        auto direct = sm->CreateArc(c.c[0], c.c[1], c.c[2], c.s[0], c.s[1], c.s[2], c.e[0], c.e[1],
                                    c.e[2], 1);
        auto indirect = sm->CreateArc(c.c[0], c.c[1], c.c[2], c.s[0], c.s[1], c.s[2], c.e[0],
                                      c.e[1], c.e[2], -1);
        const double r = std::hypot(c.s[0] - c.c[0], c.s[1] - c.c[1]);
        // The radius is taken from centre to start. In the second case r = 1 and 3 quarters give 3
        // pi / 2.
        EXPECT_NEAR(direct->GetLength(), r * c.quartsDirect * kPi / 2, 1e-12);
        // The same ends joined in opposite directions must make up one whole circle, which catches
        // a direction that is ignored or applied twice.
        EXPECT_NEAR(direct->GetLength() + indirect->GetLength(), 2 * kPi * r, 1e-12);
        EXPECT_EQ(Caster<ISketchArc>(Objet(direct))->GetRotationDir(), 1);
        EXPECT_EQ(Caster<ISketchArc>(Objet(indirect))->GetRotationDir(), -1);
    }
    // Start equal to end: a full circle either way.
    EXPECT_NEAR(sm->CreateArc(0, 0, 0, 2, 0, 0, 2, 0, 0, -1)->GetLength(), 4 * kPi, 1e-12);
}

TEST_F(Atelier, LongueursDesSegments) {
    auto e = doc->NouvelleEsquisse();
    // A circle drawn as an ellipse with equal axes; an ellipse against the
    // closed-form perimeter series (Ramanujan II, good to 1e-12 at this ratio).
    const double a = 5, b = 3;
    // With axes 5 and 3, h = 4 / 64 = 0.0625, and the perimeter comes to about 25.527.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double ramanujan = kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    // Parabola y = x^2/4 (focal length 1) from x = -2 to 2:
    // length = [x/2 sqrt(1 + x^2/4) + asinh(x/2)] from -2 to 2.
    const double parabole = 2 * (std::sqrt(2.0) + std::asinh(1.0));
    struct Cas {
        const char* nom;
        Ref<ISketchSegment> s;
        double attendu;
        double tolRel;
    };
    // The second ellipse has its major axis along y, so an axis taken by its x component alone
    // would fail. The half ellipse stops at pi, which symmetry makes exactly half the perimeter.
    // The straight spline has a single non-zero vector, (3, 4, 0), hence length 5. A text has no
    // length.
    const Cas cas[] = {
        {"ligne", e->AjouterLigne({0, 0, 0}, {3, 4, 0}), 5, 0},
        {"cercle en ellipse", e->AjouterEllipse({1, 1, 0}, {2, 0, 0}, 2), 4 * kPi, 1e-9},
        {"ellipse", e->AjouterEllipse({0, 0, 0}, {0, a, 0}, b), ramanujan, 1e-9},
        {"demi-ellipse", e->AjouterEllipse({0, 0, 0}, {a, 0, 0}, b, 0, kPi), ramanujan / 2, 1e-9},
        {"parabole", e->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0}), parabole,
         1e-9},
        {"spline droite", e->AjouterSpline({0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0}), 5, 1e-12},
        {"texte", e->AjouterTexte("REPERE", {0, 0, 0}), 0, 0},
    };
    for (const auto& c : cas) {
        // The tolerance scales with the expected value. The line and the text carry 0, so they
        // must match exactly.
        EXPECT_NEAR(c.s->GetLength(), c.attendu, c.tolRel * c.attendu) << c.nom;
    }
}

// A selected object's type code depends on whether its sketch is being edited, and positions are
// counted from 1 among the objects bearing the requested mark.
TEST_F(Atelier, CodesDeSelectionEtMarques) {
    auto e = doc->NouvelleEsquisse("Source");
    auto ligne = e->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto texte = e->AjouterTexte("A", {0, 0, 0});
    auto point = e->AjouterPoint({2, 2, 0});
    doc->Selectionner(ligne, 0);
    doc->Selectionner(point, 0);
    doc->Selectionner(texte, 0);
    // The sketch gets mark 4 while the three others have mark 0, so that filtering by mark can be
    // told apart from taking everything with -1.
    doc->Selectionner(e, 4);
    auto codes = [&] {
        std::vector<int> r;
        for (int i = 1; i <= 4; ++i) {
            r.push_back(sel->GetSelectedObjectType3(i, -1));
        }
        return r;
    };
    EXPECT_EQ(codes(), (std::vector<int>{24, 25, 88, 9})) << "hors de l'esquisse éditée";
    // Editing is switched on directly, leaving the selection untouched. The codes still change, so
    // they are worked out when asked for and not stored at selection time. The sketch itself stays
    // at 9.
    doc->active = e;
    EXPECT_EQ(codes(), (std::vector<int>{10, 11, 34, 9})) << "dans l'esquisse éditée";

    EXPECT_EQ(sel->GetSelectedObjectCount2(-1), 4);
    EXPECT_EQ(sel->GetSelectedObjectCount2(0), 3);
    EXPECT_EQ(sel->GetSelectedObjectType3(4, 0), 0) << "marque 0 : trois objets seulement";
    // The sketch is fourth overall but first among the objects of mark 4, so a filtered index is
    // not a position in the whole selection.
    EXPECT_EQ(sel->GetSelectedObjectType3(1, 4), 9);
    EXPECT_EQ(sel->GetSelectedObject6(1, 4), Objet(e));
    EXPECT_EQ(sel->GetSelectedObject6(2, 0), Objet(point));
    // A position past the end gives null, just as the type query above gives 0; neither throws.
    EXPECT_EQ(sel->GetSelectedObject6(9, -1), nullptr);
    doc->ClearSelection2(true);
    EXPECT_EQ(sel->GetSelectedObjectCount2(-1), 0);
}

TEST_F(Atelier, SelectionParNomEtSelect4) {
    auto e = doc->NouvelleEsquisse("Cadre");
    auto l1 = e->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto l2 = e->AjouterLigne({1, 0, 0}, {1, 1, 0});
    auto ext = doc->Extension();
    // A segment is addressed as its name, an @ and its sketch's name. Segments are numbered in
    // creation order, so Ligne2 is l2.
    EXPECT_TRUE(
        ext->SelectByID2("Ligne2@Cadre", "EXTSKETCHSEGMENT", 0, 0, 0, false, 0, nullptr, 0));
    EXPECT_EQ(sel->GetSelectedObject6(1, 0), Objet(l2));
    EXPECT_TRUE(ext->SelectByID2("Ligne1@Cadre", "EXTSKETCHSEGMENT", 0, 0, 0, true, 0, nullptr, 0));
    EXPECT_EQ(sel->GetSelectedObjectCount2(-1), 2);
    // The sketch exists but has no ninth line; the next call has a valid segment name with an
    // unknown sketch. Both ask to replace the selection, and they clear it even though they find
    // nothing.
    EXPECT_FALSE(
        ext->SelectByID2("Ligne9@Cadre", "EXTSKETCHSEGMENT", 0, 0, 0, false, 0, nullptr, 0));
    EXPECT_FALSE(
        ext->SelectByID2("Ligne1@Autre", "EXTSKETCHSEGMENT", 0, 0, 0, false, 0, nullptr, 0));
    EXPECT_EQ(sel->GetSelectedObject6(1, 0), nullptr) << "sans ajout, la sélection est remplacée";

    // Passing null for the selection data leaves the mark at 0, which is why l2 is found second
    // under that mark.
    l1->Select4(true, nullptr);
    l2->Select4(true, nullptr);
    EXPECT_EQ(sel->GetSelectedObject6(2, 0), Objet(l2));
    // Without appending, selecting l1 drops both earlier entries and leaves it alone in the list.
    l1->Select4(false, nullptr);
    EXPECT_EQ(sel->GetSelectedObjectCount2(-1), 1);
}

TEST_F(Atelier, ConvertirLesEntitesCopieDansLEsquisseEditee) {
    auto source = doc->NouvelleEsquisse("Source");
    auto ellipse = source->AjouterEllipse({0, 0, 0}, {4, 0, 0}, 2);
    source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(sm->SketchUseEdge3(false, false)) << "aucune esquisse éditée";
    // Nothing is selected at this point, so this opens a new sketch and not Source.
    sm->InsertSketch(true);
    auto cible = sm->ActiveSketch();
    EXPECT_FALSE(sm->SketchUseEdge3(false, false)) << "rien de sélectionné";
    // Only the ellipse is selected out of Source's two segments, so the single segment found in
    // the target shows that the conversion follows the selection and not the whole sketch.
    doc->Extension()->SelectByID2("Ellipse1@Source", "EXTSKETCHSEGMENT", 0, 0, 0, true, 0, nullptr,
                                  0);
    EXPECT_TRUE(sm->SketchUseEdge3(false, false));
    auto segs = cible->GetSketchSegments();
    ASSERT_EQ(segs.size(), 1u);
    auto copie = Caster<ISketchSegment>(segs[0]);
    EXPECT_EQ(copie->GetType(), code::kEllipse);
    EXPECT_NEAR(copie->GetLength(), ellipse->GetLength(), 1e-12);
    // The copy must belong to the sketch being edited; a segment merely shared between the two
    // would still answer with Source.
    EXPECT_EQ(copie->GetSketch(), cible);
    EXPECT_EQ(source->GetSketchSegments().size(), 2u) << "la source est intacte";
}

TEST_F(Atelier, DonneesPolynomialesDUneSpline) {
    auto e = doc->NouvelleEsquisse();
    // Twelve numbers describe one cubic piece, so 24 make the two pieces counted below.
    std::vector<double> coefs(24);
    for (int i = 0; i < 24; ++i) {
        // The values are all different and exact in binary, so the plain equality below detects
        // any reordering or rounding.
        coefs[i] = i + 0.5;
    }
    auto s = e->AjouterSpline(coefs);
    auto donnees = Caster<ISplineParamData>(s->GetCurve()->GetSplineParams());
    std::vector<double> lu;
    EXPECT_TRUE(donnees->GetPolynomialData(lu));
    EXPECT_EQ(donnees->GetPolynomialCount(), 2);
    EXPECT_EQ(lu, coefs);
    // A curve that is not a spline answers with null, which callers must check before reading the
    // data.
    EXPECT_EQ(e->AjouterLigne({0, 0, 0}, {1, 0, 0})->GetCurve()->GetSplineParams(), nullptr);
}

TEST_F(Atelier, SegmentVivantTantQueSonEsquisseLEst) {
    // A segment keeps no reference to itself or to the engine: the curve it
    // hands out shares its sketch's ownership, and once nothing holds the
    // sketch its calls fail instead of reaching a freed sketch.
    auto e = doc->NouvelleEsquisse();
    Ref<ISketchSegment> segment = e->AjouterSpline(std::vector<double>(12, 1.5));
    Ref<ICurve> courbe = segment->GetCurve();
    // QuitDoc finds the document by title, so the title has to be read before the handle is
    // dropped.
    const std::string titre = doc->GetTitle();
    // Every handle the test holds on the sketch, the managers and the document goes first, then
    // the application's own through QuitDoc. One left behind would keep the sketch alive and hide
    // what is tested here.
    e.reset();
    sm.reset();
    sel.reset();
    doc.reset();
    app->QuitDoc(titre);
    // The curve still holds the sketch, and the sketch its spline; so does
    // the spline's data, read from the spline itself.
    auto donnees = Caster<ISplineParamData>(courbe->GetSplineParams());
    ASSERT_NE(donnees, nullptr);
    // The spline data is now the last owner, and both it and the segment must still answer.
    courbe.reset();
    std::vector<double> lu;
    EXPECT_TRUE(donnees->GetPolynomialData(lu));
    EXPECT_EQ(lu, std::vector<double>(12, 1.5));
    EXPECT_EQ(segment->GetType(), code::kSpline);
    // This releases the last owner, so the sketch goes away while the segment handle remains.
    donnees.reset();
    // A try block is used because the message matters: it still names Spline1 although the sketch
    // that held it is gone.
    try {
        segment->GetType();
        ADD_FAILURE() << "un segment dont l'esquisse est fermée répond encore";
    } catch (const ErreurAutomation& erreur) {
        EXPECT_EQ(std::string(erreur.what()),
                  "Le segment Spline1 n'existe plus : son esquisse a été fermée.");
    }
}

TEST(BSpline, ConversionExacteEnPiecesPolynomiales) {
    struct Cas {
        const char* nom;
        int degre;
        std::vector<tVct> poles;
        std::vector<double> noeuds;
        std::size_t pieces;
    };
    // Seven poles need 7 + degree + 1 knots: 11 for a cubic, 10 for a quadratic and 9 for a
    // polyline.
    const std::vector<tVct> sept = {{0, 0, 0},  {1, 2, 0}, {3, 3, 1}, {4, 0, 0},
                                    {6, -1, 0}, {7, 2, 2}, {9, 1, 0}};
    // The number of pieces is the number of non-empty spans between knot number degree and knot
    // number 7, counting from 0. The double knot at 1 leaves only 0-1, 1-2 and 2-3, hence 3. The
    // unclamped cubic starts at knot 3 and ends at knot 7, hence 4, its outer knots only shaping
    // the curve.
    const Cas cas[] = {
        {"bezier", 3, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, 1},
        {"uniforme", 3, sept, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4},
        {"non uniforme", 3, sept, {-1, -1, -1, -1, 0.2, 0.25, 3, 7, 7, 7, 7}, 4},
        {"noeud double", 3, sept, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 3},
        {"quadratique", 2, sept, {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, 5},
        {"lineaire", 1, sept, {0, 0, 1, 2, 3, 4, 5, 6, 6}, 6},
        {"non serre", 3, sept, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4},
        {"non serre quadratique", 2, sept, {0, 1, 2, 3, 4.5, 5, 6, 7, 8, 9}, 5},
    };
    for (const auto& c : cas) {
        const auto coefs = kestrel::geometrie::PiecesDepuisBSpline(c.degre, c.poles, c.noeuds);
        // A piece takes four vectors of three coordinates whatever the degree, so lines and
        // quadratics fill the same 12 numbers as cubics.
        ASSERT_EQ(coefs.size(), 12 * c.pieces) << c.nom;
        // Pieces follow the distinct knot spans in order; each is checked
        // against de Boor at several parameters.
        std::vector<double> distincts;
        // The bounds keep to the curve's domain, leaving out the first and last degree knots. For
        // the unclamped cubic, i runs from 3 to 7.
        for (std::size_t i = c.degre; i + c.degre < c.noeuds.size(); ++i) {
            if (distincts.empty() || c.noeuds[i] != distincts.back()) {
                distincts.push_back(c.noeuds[i]);
            }
        }
        ASSERT_EQ(distincts.size(), c.pieces + 1) << c.nom;
        for (std::size_t i = 0; i < c.pieces; ++i) {
            // Each piece has its own parameter from 0 to 1. Both ends are included because
            // neighbouring pieces must meet there.
            for (double t : {0.0, 0.1, 0.37, 0.5, 0.93, 1.0}) {
                const double u = distincts[i] + t * (distincts[i + 1] - distincts[i]);
                const tVct attendu =
                    deBoor(c.degre, c.poles, c.noeuds, std::min(u, distincts[i + 1] - 1e-300));
                for (int k = 0; k < 3; ++k) {
                    const double* a = &coefs[12 * i];
                    // The cubic is evaluated by nested products, the constant vector coming first
                    // and the cubic one last. For y, k = 1 picks a[1], a[4], a[7] and a[10].
                    const double v = a[k] + t * (a[3 + k] + t * (a[6 + k] + t * a[9 + k]));
                    EXPECT_NEAR(v, attendu[k], 1e-12) << c.nom << " pièce " << i << " t " << t;
                }
            }
        }
    }
}

TEST(BSpline, DonneesIncoherentesRefusees) {
    const std::vector<tVct> quatre = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
    // Four poles of degree 3 call for 8 knots, and only 7 are given.
    EXPECT_THROW(kestrel::geometrie::PiecesDepuisBSpline(3, quatre, {0, 0, 0, 1, 1, 1, 1}),
                 std::invalid_argument);
    // The count is right this time, but the last knot goes back from 1 to 0.5, and knots may not
    // decrease.
    EXPECT_THROW(kestrel::geometrie::PiecesDepuisBSpline(3, quatre, {0, 0, 0, 0, 1, 1, 1, 0.5}),
                 std::invalid_argument);
    // The 9 knots agree with 4 poles and degree 4, so the refusal is about the degree: it would
    // need five poles, and a cubic piece could not hold it exactly.
    EXPECT_THROW(kestrel::geometrie::PiecesDepuisBSpline(4, quatre, {0, 0, 0, 0, 0, 1, 1, 1, 1}),
                 std::invalid_argument);
}

TEST_F(Atelier, JournalDesAppels) {
    // Recording is switched on only now, after the fixture has made its document.
    app->moteur().ActiverJournal(true);
    sm->InsertSketch(true);
    sm->CreateLine(0, 0, 0, 10, 5, 0);
    doc->ClearSelection2(true);
    sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, -1);
    // The journal writes calls in the order they were made, with booleans capitalised and whole
    // numbers without decimals. Its text is compared exactly, so a change of number format breaks
    // this test.
    EXPECT_EQ(app->moteur().Textes({"InsertSketch", "CreateLine", "ClearSelection2", "CreateArc"}),
              (std::vector<std::string>{"InsertSketch(True)", "CreateLine(0, 0, 0, 10, 5, 0)",
                                        "ClearSelection2(True)",
                                        "CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, -1)"}));
    EXPECT_EQ(app->moteur().Compter("CreateLine"), 1u);
    app->moteur().ActiverJournal(false);
    // The count stays at 1, which also shows that switching the journal off does not erase what it
    // already holds.
    sm->CreateLine(0, 0, 0, 1, 0, 0);
    EXPECT_EQ(app->moteur().Compter("CreateLine"), 1u) << "journal éteint : rien n'est noté";
}

TEST_F(Atelier, PanneInjecteeAuNiemeAppel) {
    sm->InsertSketch(true);
    // The failure is tied to one method name and counts calls from here, so the first two arcs
    // succeed and the third throws the given text.
    app->moteur().InjecterPanne("CreateArc", 3, "Echec de la création de l'arc");
    EXPECT_NE(sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1), nullptr);
    EXPECT_NE(sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1), nullptr);
    try {
        sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1);
        FAIL() << "le troisième appel doit échouer";
    } catch (const ErreurAutomation& e) {
        EXPECT_STREQ(e.what(), "Echec de la création de l'arc");
    }
    // The failure strikes before the sketch is changed, so a caller that catches it finds only the
    // two earlier arcs.
    EXPECT_EQ(sm->ActiveSketch()->GetSketchSegments().size(), 2u)
        << "l'appel en échec ne crée rien";
    EXPECT_NE(sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, 1), nullptr)
        << "la panne ne sert qu'une fois";
}

TEST(Application, OuvertureDeDocuments) {
    auto app = std::make_shared<engine::Application>();
    std::ostringstream erreursCad;
    app->SetSortieErreurs(&erreursCad);
    // Preparing a document makes it available under its path without making it active, and no such
    // file has to exist on disk.
    auto prepare = app->PreparerDocument("C:\\Pieces\\Support.SLDPRT", code::kDocPiece);
    EXPECT_EQ(app->ActiveDoc(), nullptr);
    // The codes start at -1 so that reading 0 afterwards proves the call wrote them.
    std::int32_t erreurs = -1, avertissements = -1;
    auto doc = app->OpenDoc6("C:\\Pieces\\Support.SLDPRT", 1, 1, "", erreurs, avertissements);
    EXPECT_EQ(doc, prepare);
    EXPECT_EQ(erreurs, 0);
    EXPECT_EQ(app->ActiveDoc(), Objet(prepare));

    // An unknown path gives null, code 2 and a message naming the path on the error stream, but no
    // exception.
    EXPECT_EQ(app->OpenDoc6("C:\\Absent.SLDPRT", 1, 1, "", erreurs, avertissements), nullptr);
    EXPECT_EQ(erreurs, 2);
    EXPECT_NE(erreursCad.str().find("C:\\Absent.SLDPRT"), std::string::npos);
    // The path is the prepared one, but asked for as type 2 when it was prepared as a part, which
    // gives code 1.
    EXPECT_EQ(app->OpenDoc6("C:\\Pieces\\Support.SLDPRT", 2, 1, "", erreurs, avertissements),
              nullptr);
    EXPECT_EQ(erreurs, 1) << "mauvais type de document";
    // Neither failed opening took the active document away from the one opened before.
    EXPECT_EQ(app->ActiveDoc(), Objet(prepare));

    app->SetUserPreferenceToggle(249, false);
    EXPECT_FALSE(app->GetUserPreferenceToggle(249));
    app->SetFrameLeft(0);
    app->SetFrameWidth(1200);
    app->SetVisible(true);
    EXPECT_EQ(app->FrameWidth(), 1200);
    EXPECT_TRUE(app->Visible());
}

TEST_F(Atelier, MembresStructurels) {
    auto e = doc->NouvelleEsquisse("Chemin");
    auto l1 = e->AjouterLigne({0, 0, 0}, {10, 0, 0});
    auto l2 = e->AjouterLigne({10, 0, 0}, {10, 5, 0});
    auto fm = doc->FeatureManager();
    auto g = fm->CreateStructuralMemberGroup();
    g->SetSegments({l1, l2});
    g->SetSegmentDirection(l1);
    g->SetTypeTraitementCoin(2);
    // The profile file is checked before anything is added: the call throws, and the document
    // keeps no half-made member.
    EXPECT_THROW(fm->InsertStructuralWeldment4("/nulle/part/profil.SLDLFP", 1, true, {g}),
                 ErreurAutomation);
    EXPECT_TRUE(doc->Membres().empty());

    const kestrel::test::DossierTemporaire temporaire;
    const auto profil = temporaire / "profil.SLDLFP";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the next call looks for it.
    std::ofstream(profil) << "profil";
    auto f = fm->InsertStructuralWeldment4(profil.string(), 1, true, {g});
    ASSERT_NE(f, nullptr);
    // The number is 1, so the failed attempt above did not use one up.
    EXPECT_EQ(f->Name(), "Membre structurel1");
    // The same group serves a second time, which shows that inserting a member does not consume
    // it.
    auto f2 = fm->InsertStructuralWeldment4(profil.string(), 1, true, {g});
    EXPECT_EQ(f2->Name(), "Membre structurel2");
    ASSERT_EQ(doc->Membres().size(), 2u);
    const auto& m = *doc->Membres()[0];
    EXPECT_EQ(m.profil, profil.string());
    EXPECT_EQ(m.groupes[0].segments, (Tableau{l1, l2}));
    EXPECT_EQ(m.groupes[0].direction, Objet(l1));
    EXPECT_EQ(m.groupes[0].typeTraitementCoin, 2);
    // The two segments measure 10 and 5, so the member is 15 long.
    EXPECT_DOUBLE_EQ(m.LongueurTotale(), 15);

    auto vide = fm->CreateStructuralMemberGroup();
    // A null segment is tolerated and skipped. With nothing left to follow, the result is null,
    // unlike the missing profile, which throws.
    vide->SetSegments({nullptr});
    EXPECT_EQ(fm->InsertStructuralWeldment4(profil.string(), 1, true, {vide}), nullptr)
        << "rien à suivre : aucune fonction";
}

TEST_F(Atelier, NomsDesFonctionsApresRenommage) {
    // A name is found, taken and freed as features are created and renamed;
    // a name borne twice (the builder API allows it) stays taken until both
    // let it go, and the first feature that bears it is the one found.
    auto a = doc->NouvelleEsquisse("A");
    auto b = doc->NouvelleEsquisse("B");
    // The rename frees A and takes C in one step; the two lookups below check both halves.
    doc->RenommerFonction(*a, "C");
    EXPECT_EQ(doc->EsquisseNommee("A"), nullptr);
    EXPECT_EQ(doc->EsquisseNommee("C"), a);
    EXPECT_THROW(doc->RenommerFonction(*b, "C"), std::invalid_argument);
    EXPECT_EQ(doc->EsquisseNommee("B"), b) << "un renommage refusé ne change rien";
    // C is already taken, but by this very feature, so the rename must go through and not be
    // treated as a clash.
    doc->RenommerFonction(*a, "C"); // its own name
    auto a2 = doc->NouvelleEsquisse("A");
    EXPECT_EQ(doc->EsquisseNommee("A"), a2);
    // These two are built by hand because NouvelleEsquisse refuses a name in use, while
    // AjouterFonction accepts the duplicate.
    auto d1 = std::make_shared<engine::Esquisse>(doc->moteurPartage(), doc, "D");
    auto d2 = std::make_shared<engine::Esquisse>(doc->moteurPartage(), doc, "D");
    doc->AjouterFonction(d1);
    doc->AjouterFonction(d2);
    EXPECT_EQ(doc->EsquisseNommee("D"), d1);
    doc->RenommerFonction(*d1, "E");
    EXPECT_EQ(doc->EsquisseNommee("D"), d2);
    // D is still borne by d2 after d1 gave it up. Tracking names without counting their bearers
    // would wrongly free it here.
    EXPECT_THROW(doc->NouvelleEsquisse("D"), std::invalid_argument);
    doc->RenommerFonction(*d2, "F");
    EXPECT_EQ(doc->EsquisseNommee("D"), nullptr);
    EXPECT_NO_THROW(doc->NouvelleEsquisse("D"));
    std::vector<std::string> noms;
    for (const auto& e : doc->Esquisses()) {
        noms.push_back(e->Nom());
    }
    // The order is that of creation, and a rename does not move a feature: E and F stand where the
    // two D sketches were added. The refused creation of D left no entry.
    EXPECT_EQ(noms, (std::vector<std::string>{"C", "B", "A", "E", "F", "D"}));
}
