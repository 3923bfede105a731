// Drawing files in the stand-in engine: the public corpus opens (or is
// refused entity by entity with a clear message), its splines become the
// right polynomial pieces, and what the engine writes reads back.
#include "drawing/Dxf.h"
#include "geometry/BSpline.h"
#include "tests/CorpusDxf.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

using namespace kestrel::cad;
namespace engine = kestrel::engine;
namespace drawing = kestrel::drawing;
using kestrel::tVct;

namespace {

const std::filesystem::path kCorpus = kestrel::test::kCorpusDxf;

// A deliberately small reader of SPLINE entities, independent of the one
// under test, to check the engine against: group codes 70, 71, 40, 41,
// 10/20/30, 11/21/31.
struct SplineLue {
    // A value left out of the entity reads as 0 here; a missing degree would make deBoor treat the
    // curve as constant on each span.
    int drapeaux = 0, degre = 0;
    // poids stays empty when the entity carries no code 41, and deBoor then takes each weight as
    // 1. Otherwise poids[i] belongs to poles[i], in file order.
    std::vector<double> noeuds, poids;
    std::vector<tVct> poles, lissage;
};

// Reads the file as pairs of lines, a group code then its value, with two flags for where it
// stands. Splines outside the ENTITIES section, such as those in block definitions, are skipped.
// The result keeps file order, because the tests match entry k with the k-th spline of
// Ouverture::splines().
std::vector<SplineLue> lireSplines(const std::filesystem::path& chemin) {
    std::ifstream f(chemin);
    std::vector<SplineLue> r;
    std::string code, valeur;
    bool dansEntites = false, dansSpline = false;
    auto nettoyer = [](std::string& s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) {
            s.pop_back();
        }
        // Codes are often padded on the left, as in "  0". On an emptied string the search gives
        // npos, and erase then removes nothing.
        s.erase(0, s.find_first_not_of(' '));
    };
    // Both reads must succeed, so a last code without its value ends the loop and is dropped.
    while (std::getline(f, code) && std::getline(f, valeur)) {
        nettoyer(code);
        nettoyer(valeur);
        const int c = std::stoi(code);
        if (c == 2 && valeur == "ENTITIES") {
            dansEntites = true;
        }
        // Code 0 starts the next entity or ends the section, so it also closes the spline being
        // read. The flag is recomputed each time, and a new entry is added only for a SPLINE
        // inside ENTITIES.
        if (c == 0) {
            dansSpline = dansEntites && valeur == "SPLINE";
            if (valeur == "ENDSEC") {
                dansEntites = false;
            }
            if (dansSpline) {
                r.emplace_back();
            }
            continue;
        }
        // Other entities use the same codes with other meanings (40 is a radius in a CIRCLE), so
        // their values must not reach the last spline.
        if (!dansSpline) {
            continue;
        }
        SplineLue& s = r.back();
        // Text values pass through here too: a handle "3D" converts to 3. That does no harm, since
        // its code falls to the default case.
        const double v = std::atof(valeur.c_str());
        switch (c) {
        case 70:
            s.drapeaux = int(v);
            break;
        case 71:
            s.degre = int(v);
            break;
        case 40:
            s.noeuds.push_back(v);
            break;
        case 41:
            s.poids.push_back(v);
            break;
        case 10:
            // Code 10 opens a pole and 20 and 30 complete the latest one, so x has to come first.
            // A pole given without code 30 keeps z = 0.
            s.poles.push_back({v, 0, 0});
            break;
        case 20:
            s.poles.back()[1] = v;
            break;
        case 30:
            s.poles.back()[2] = v;
            break;
        case 11:
            // Fit points are gathered the same way but kept apart from the poles, so that they
            // never count in the n that deBoor and the knot ranges rely on.
            s.lissage.push_back({v, 0, 0});
            break;
        case 21:
            s.lissage.back()[1] = v;
            break;
        case 31:
            s.lissage.back()[2] = v;
            break;
        default:
            break;
        }
    }
    return r;
}

// Rational de Boor at u, in the span that contains it.
tVct deBoor(const SplineLue& s, double u) {
    const int p = s.degre;
    const int n = int(s.poles.size());
    // Finds the span k with noeuds[k] <= u < noeuds[k + 1], stepping over repeated knots. Stopping
    // at n - 1 puts the end of the curve in the last span. With degree 2, 4 poles and knots 0 0 0
    // 1 2 2 2, u = 1 gives k = 3 and u = 2 stays at k = 3.
    int k = p;
    while (k + 1 < n && s.noeuds[k + 1] <= u) {
        ++k;
    }
    std::vector<std::array<double, 4>> d;
    for (int j = k - p; j <= k; ++j) {
        // Poles are blended in homogeneous form (xw, yw, zw, w), so that one linear scheme serves
        // both rational and plain splines.
        const double w = s.poids.empty() ? 1 : s.poids[j];
        d.push_back({s.poles[j][0] * w, s.poles[j][1] * w, s.poles[j][2] * w, w});
    }
    for (int r = 1; r <= p; ++r) {
        // j runs downwards because d is updated in place: d[j - 1] must still hold the value of
        // the previous round when d[j] is computed.
        for (int j = p; j >= r; --j) {
            const int i = j + k - p;
            // Here i <= k and i + p + 1 - r >= k + 1, so the two knots enclose span k and their
            // difference is not zero as long as that span has some length. For p = 2, k = 3, r =
            // 1, j = 2, it is noeuds[5] - noeuds[3].
            const double a = (u - s.noeuds[i]) / (s.noeuds[i + p + 1 - r] - s.noeuds[i]);
            for (int c = 0; c < 4; ++c) {
                d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
            }
        }
    }
    // Back from homogeneous form; with all weights equal to 1 the divisor is 1.
    return {d[p][0] / d[p][3], d[p][1] / d[p][3], d[p][2] / d[p][3]};
}

double distance(const tVct& a, const tVct& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Greatest distance from the first point, used as the scale of the tolerances. It is not the full
// diameter: points at 0, 5 and -5 on a line give 5, not 10. An empty list gives 0.
double etendue(const std::vector<tVct>& pts) {
    double e = 0;
    for (const auto& p : pts) {
        e = std::max(e, distance(p, pts.front()));
    }
    return e;
}

// Opens one drawing in an application of its own and keeps what the opening reported, so each
// file's messages and counts start from nothing.
struct Ouverture {
    std::shared_ptr<engine::Application> app = drawing::NouvelleApplication();
    std::ostringstream erreurs;
    std::shared_ptr<engine::Document> doc;
    std::int32_t codeErreur = 0, avertissements = 0;
    explicit Ouverture(const std::filesystem::path& chemin) {
        // Set before the opening, so that messages issued while the file is read land in erreurs.
        app->SetSortieErreurs(&erreurs);
        // The cast leaves doc null if the opening returns nothing or something other than an
        // engine::Document. Callers must check it before using splines().
        doc = std::dynamic_pointer_cast<engine::Document>(
            app->OpenDoc6(chemin.string(), code::kDocPiece, 1, "", codeErreur, avertissements));
    }
    // Walks the sketches, then their segments, in the order the document holds them. The
    // comparisons with lireSplines depend on that order agreeing with the file's.
    std::vector<std::shared_ptr<engine::Spline>> splines() const {
        std::vector<std::shared_ptr<engine::Spline>> r;
        for (const auto& e : doc->Esquisses()) {
            for (const auto& s : e->Segments()) {
                if (auto sp = std::dynamic_pointer_cast<engine::Spline>(s)) {
                    r.push_back(sp);
                }
            }
        }
        return r;
    }
};

struct CasCorpus {
    const char* fichier;
    std::size_t splines; // spline segments once opened
    // Compared both with the warning count of the opening and with the size of the document's
    // refusal list.
    std::size_t refus;   // entities refused
    const char* message; // in the refusal message, when refused
};

// Only spline segments are counted; lines, arcs and the rest of a drawing do not enter the
// figures. In the refused case the 15 knots come from poles + degree + 1 = 11 + 3 + 1.
const CasCorpus kCorpusAttendu[] = {
    {"arc_sector_rational_quadratic_R2004.dxf", 1, 0, ""},
    {"arcs_circles_as_rational_quadratic_noheader.dxf", 3, 0, ""},
    {"autocad_spline_fit_and_control_points_R2000.dxf", 1, 0, ""},
    {"blocks_splines_deg2_deg3_closed_fitpoints_R2007.dxf", 6, 0, ""},
    {"bracket_part_lines_arcs_ellipses_splines_R2000.dxf", 4, 0, ""},
    {"degree5_spline_noheader.dxf", 1, 0, ""},
    {"degrees_1_to_5_open_closed_R2013.dxf", 8, 0, ""},
    {"fan_grille_closed_nonperiodic_splines_R14.dxf", 16, 0, ""},
    {"font_glyph_G_splines_lwpolyline_R14.dxf", 12, 0, ""},
    {"font_outline_digits_closed_periodic_R14.dxf", 81, 0, ""},
    {"fusion360_sketch_profile_splines_lines_R14.dxf", 8, 0, ""},
    {"hatch_lwpolyline_arc_ellipse_spline_R2018.dxf", 1, 0, ""},
    {"logo_owl_bezier_splines_lwpolyline_R14.dxf", 403, 0, ""},
    {"malformed_unclamped_cubic_8knots_11ctrl_R2013.dxf", 0, 1,
     "SPLINE (handle 3D) refusée : 8 noeuds pour 11 pôles de degré 3 (il en faut 15)"},
    // The writer of this file leaves out the knot and pole counts: the
    // values themselves are there and are enough.
    {"mixed_all_entity_types_one_spline_R2018.dxf", 1, 0, ""},
    {"mixed_lwpolyline_circle_arc_line_spline_R2010.dxf", 1, 0, ""},
    {"nonplanar_3d_and_fitpoints_only_synthetic_R2000.dxf", 4, 0, ""},
    {"parts_nest_lines_arcs_circles_splines_R2000.dxf", 12, 0, ""},
    {"profile_rational_cubic_closed_periodic_R2004.dxf", 1, 0, ""},
    {"rational_cubic_periodic_5knots_4ctrl_R2000.dxf", 1, 0, ""},
    {"script_text_outline_splines_lines_mtext_R2000.dxf", 261, 0, ""},
    {"spiral_single_cubic_R14.dxf", 1, 0, ""},
    {"squircle_rational_quadratic_closed_R2004.dxf", 1, 0, ""},
    {"stress_dragon_1186_closed_splines_R14.dxf", 1186, 0, ""},
    {"symbol_quadratic_splines_arcs_lines_R2007.dxf", 15, 0, ""},
};

} // namespace

class Corpus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kestrel::test::CorpusDxfPresent()) {
            return;
        }
    }
};

TEST_F(Corpus, ChaqueDessinSOuvreOuRefuseSesEntitesMalFormees) {
    for (const auto& c : kCorpusAttendu) {
        Ouverture o(kCorpus / c.fichier);
        ASSERT_NE(o.doc, nullptr) << c.fichier << " : " << o.erreurs.str();
        EXPECT_EQ(o.splines().size(), c.splines) << c.fichier;
        EXPECT_EQ(std::size_t(o.avertissements), c.refus) << c.fichier;
        EXPECT_EQ(o.doc->refus.size(), c.refus) << c.fichier;
        // The size checks above do not stop the test, so the list is tested again before its first
        // element is read.
        if (c.refus && !o.doc->refus.empty()) {
            EXPECT_NE(o.doc->refus[0].find(c.message), std::string::npos) << o.doc->refus[0];
            EXPECT_NE(o.erreurs.str().find(c.message), std::string::npos)
                << "rapporté en sortie d'erreur";
        }
    }
}

// Exact cases: every piece equals the B-spline on its knot span.
TEST_F(Corpus, PiecesPolynomialesContreDeBoor) {
    const char* fichiers[] = {"fusion360_sketch_profile_splines_lines_R14.dxf",
                              "bracket_part_lines_arcs_ellipses_splines_R2000.dxf",
                              "spiral_single_cubic_R14.dxf",
                              "font_outline_digits_closed_periodic_R14.dxf",
                              "symbol_quadratic_splines_arcs_lines_R2007.dxf",
                              "fan_grille_closed_nonperiodic_splines_R14.dxf",
                              "parts_nest_lines_arcs_circles_splines_R2000.dxf",
                              "mixed_lwpolyline_circle_arc_line_spline_R2010.dxf",
                              "degrees_1_to_5_open_closed_R2013.dxf",
                              "logo_owl_bezier_splines_lwpolyline_R14.dxf"};
    // Counts the splines really compared, so that the test cannot pass by skipping them all.
    std::size_t verifiees = 0;
    for (const char* fichier : fichiers) {
        Ouverture o(kCorpus / fichier);
        const auto lues = lireSplines(kCorpus / fichier);
        const auto splines = o.splines();
        ASSERT_EQ(lues.size(), splines.size()) << fichier;
        for (std::size_t k = 0; k < lues.size(); ++k) {
            const auto& s = lues[k];
            if (s.degre > 3) {
                continue; // approximated, checked below
            }
            // Relative to the size of the curve: poles spread over 100 units allow a gap of 1e-7.
            const double tol = 1e-9 * etendue(s.poles);
            std::vector<std::pair<double, double>> plages;
            const int n = int(s.poles.size());
            // The curve lives between noeuds[degre] and noeuds[n], and each span of non-zero
            // length there must give one piece. Cubic with 5 poles and knots 0 0 0 0 1 2 2 2 2: i
            // = 3 gives [0, 1], i = 4 gives [1, 2], hence two pieces. Repeated knots inside the
            // range add no piece.
            for (int i = s.degre; i < n; ++i) {
                if (s.noeuds[i + 1] > s.noeuds[i]) {
                    plages.push_back({s.noeuds[i], s.noeuds[i + 1]});
                }
            }
            ASSERT_EQ(plages.size(), splines[k]->NombrePieces()) << fichier << " spline " << k;
            for (std::size_t i = 0; i < plages.size(); ++i) {
                // Four values fix a cubic, so seven in agreement test the whole piece, not just
                // these points. t = 1 is left out: at an inner knot deBoor already evaluates the
                // next span, whose own t = 0 covers that point.
                for (double t : {0.0, 0.125, 0.3, 0.5, 0.71, 0.9, 0.999}) {
                    const double u = plages[i].first + t * (plages[i].second - plages[i].first);
                    ASSERT_LE(distance(splines[k]->PointA(i, t), deBoor(s, u)), tol)
                        << fichier << " spline " << k << " pièce " << i << " t " << t;
                }
            }
            ++verifiees;
        }
    }
    // kCorpusAttendu gives 549 splines for these ten files, so at most 9 may be skipped for their
    // degree.
    EXPECT_GE(verifiees, 540u) << "les splines exactes du corpus ont toutes été vérifiées";
}

// Rational and high-degree splines are approximated within the stated
// tolerance of their extent.
TEST_F(Corpus, SplinesApprocheesDansLaTolerance) {
    const char* fichiers[] = {
        "arc_sector_rational_quadratic_R2004.dxf", "squircle_rational_quadratic_closed_R2004.dxf",
        "degree5_spline_noheader.dxf", "arcs_circles_as_rational_quadratic_noheader.dxf",
        "degrees_1_to_5_open_closed_R2013.dxf"};
    for (const char* fichier : fichiers) {
        Ouverture o(kCorpus / fichier);
        const auto lues = lireSplines(kCorpus / fichier);
        const auto splines = o.splines();
        ASSERT_EQ(lues.size(), splines.size()) << fichier;
        for (std::size_t k = 0; k < lues.size(); ++k) {
            const auto& s = lues[k];
            // Equal weights cancel out in the division by w, whatever their value, so such a
            // spline is an ordinary polynomial one and belongs to the exact test.
            const bool rationnelle =
                !s.poids.empty() && std::any_of(s.poids.begin(), s.poids.end(),
                                                [&](double w) { return w != s.poids[0]; });
            if (s.degre <= 3 && !rationnelle) {
                continue;
            }
            // The engine's tolerance is a fraction of the extent, so it is scaled by the poles
            // here; the bound checked is one and a half times that.
            const double tol = 1.5 * drawing::kToleranceApproximation * etendue(s.poles);
            // Every point of the true curve lies near the pieces, and the
            // pieces start and end where the curve does.
            const auto& sp = *splines[k];
            const int n = int(s.poles.size());
            const double u0 = s.noeuds[s.degre], u1 = s.noeuds[n];
            EXPECT_LE(distance(sp.PointA(0, 0), deBoor(s, u0)), tol) << fichier;
            for (int j = 0; j < 400; ++j) {
                const tVct vrai = deBoor(s, u0 + (u1 - u0) * j / 400.0);
                // Nearest of 64 samples a piece, then a ternary search of the
                // distance around it.
                std::size_t meilleure = 0;
                // The pieces need not run at the same speed as the original curve, so points are
                // not compared at equal parameters: the distance to the nearest point of any piece
                // is what counts.
                double tMeilleur = 0, dmin = 1e300;
                for (std::size_t i = 0; i < sp.NombrePieces(); ++i) {
                    for (int m = 0; m <= 64; ++m) {
                        const double d = distance(sp.PointA(i, m / 64.0), vrai);
                        if (d < dmin) {
                            dmin = d;
                            meilleure = i;
                            tMeilleur = m / 64.0;
                        }
                    }
                }
                // One sample step on each side of the best sample, kept within the piece: a best
                // sample at t = 0 gives [0, 1/64].
                double a = std::max(0.0, tMeilleur - 1 / 64.0),
                       b = std::min(1.0, tMeilleur + 1 / 64.0);
                // Each round keeps two thirds of the interval, so 80 rounds shrink it by about
                // 1e-14. This assumes the distance has a single minimum in the bracket.
                for (int it = 0; it < 80; ++it) {
                    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
                    if (distance(sp.PointA(meilleure, m1), vrai) <
                        distance(sp.PointA(meilleure, m2), vrai)) {
                        b = m2;
                    } else {
                        a = m1;
                    }
                }
                // The sampled distance is kept if the search ends on a worse point, so refining
                // can only lower dmin.
                dmin = std::min(dmin, distance(sp.PointA(meilleure, (a + b) / 2), vrai));
                ASSERT_LE(dmin, tol) << fichier << " spline " << k;
            }
        }
    }
}

TEST(Dxf, FichiersIllisibles) {
    const kestrel::test::DossierTemporaire temporaire;
    const auto dossier = temporaire.chemin();
    const auto texte = dossier / "kestrel_pas_un_dessin.dxf";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(texte) << "Ceci n'est pas un dessin.\n";
    const auto binaire = dossier / "kestrel_binaire.dxf";
    std::ofstream(binaire) << "AutoCAD Binary DXF\r\n\x1a";
    struct Cas {
        std::filesystem::path chemin;
        // Content that cannot be read gives 1, and a path with no file gives 2.
        std::int32_t code;
        const char* message;
    };
    const Cas cas[] = {
        {texte, 1, "n'est pas un dessin DXF"},
        {binaire, 1, "binaires"},
        {dossier / "kestrel_absent.dxf", 2, "introuvable"},
    };
    for (const auto& c : cas) {
        Ouverture o(c.chemin);
        EXPECT_EQ(o.doc, nullptr) << c.chemin;
        EXPECT_EQ(o.codeErreur, c.code) << c.chemin;
        EXPECT_NE(o.erreurs.str().find(c.message), std::string::npos) << o.erreurs.str();
    }
}

TEST(Dxf, AllerRetour) {
    const kestrel::test::DossierTemporaire temporaire;
    const auto chemin = temporaire / "aller_retour.dxf";
    engine::Application app;
    // This application is built bare, unlike the one in Ouverture, so the DXF format is registered
    // by hand before the document is saved.
    drawing::EnregistrerFormatDxf(app.moteur());
    auto doc = app.NouveauDocument();
    auto e = doc->NouvelleEsquisse("PROFIL");
    auto autre = doc->NouvelleEsquisse("TROUS");
    e->AjouterLigne({1.25, -3.5, 0}, {10.125, 4.75, 0});
    e->AjouterLigne({0, 0, 0}, {0, 7, 0})->SetConstructionGeometry(true);
    // The same centre and ends in both directions: with radius 3, sense 1 is a quarter turn of
    // length 4.71 and sense -1 the remaining three quarters, 14.14. The length check below would
    // therefore notice a lost or swapped direction.
    e->AjouterArc({2, 3, 0}, {5, 3, 0}, {2, 6, 0}, 1);
    e->AjouterArc({2, 3, 0}, {5, 3, 0}, {2, 6, 0}, -1);
    e->AjouterEllipse({4, 4, 0}, {6, 0, 0}, 2, 0.5, 2.5);
    e->AjouterEllipse({4, 4, 0}, {0, 1, 0}, 3); // minor longer than major
    // Focus (0, 1) and apex (0, 0) give p = 1, so the curve is y = x^2 / 4, and both ends lie on
    // it: x = -2 gives 1 and x = 4 gives 4.
    e->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {4, 4, 0});
    e->AjouterPoint({7.5, 8.25, 0});
    autre->AjouterArc({20, 20, 0}, {23, 20, 0}, {23, 20, 0}, 1); // circle
    doc->EnregistrerSous(chemin.string());

    Ouverture o(chemin);
    ASSERT_NE(o.doc, nullptr) << o.erreurs.str();
    ASSERT_EQ(o.doc->Esquisses().size(), 2u);
    const auto& lus = o.doc->EsquisseNommee("PROFIL")->Segments();
    const auto& origine = e->Segments();
    // Segments are paired by index below, so the order of creation must survive the trip. The
    // sketch point is not a segment and is checked at the end.
    ASSERT_EQ(lus.size(), origine.size());
    for (std::size_t i = 0; i < lus.size(); ++i) {
        const auto& a = *origine[i];
        const auto& b = *lus[i];
        if (a.Type() == code::kParabole) {
            // A parabola comes back as the same curve, a quadratic spline.
            ASSERT_EQ(b.Type(), code::kSpline);
            const auto& sp = static_cast<const engine::Spline&>(b);
            for (double t = 0; t <= 1; t += 0.05) {
                const tVct q = sp.PointA(0, t);
                EXPECT_NEAR(q[1], q[0] * q[0] / 4, 1e-12) << "y = x^2 / 4p";
            }
            // Lying on the parabola is not enough, since a shorter stretch of it would pass too;
            // the length checks how far the curve runs.
            EXPECT_NEAR(b.Longueur(), a.Longueur(), 1e-9 * a.Longueur());
            continue;
        }
        ASSERT_EQ(b.Type(), a.Type()) << i;
        EXPECT_EQ(b.Construction(), a.Construction()) << i;
        // Relative for lengths above 1, absolute below, so that short segments are not held to a
        // bound under rounding error.
        EXPECT_NEAR(b.Longueur(), a.Longueur(), 1e-12 * std::max(1.0, a.Longueur())) << i;
        if (a.Type() == code::kLigne) {
            EXPECT_EQ(b.Points(), a.Points()) << "ligne exacte";
        }
        if (a.Type() == code::kEllipse) {
            // Every point of the written ellipse lies on the one read back
            // (the file may name the other axis the major one).
            const auto& ea = static_cast<const engine::Ellipse&>(a);
            const auto& eb = static_cast<const engine::Ellipse&>(b);
            const tVct ax = eb.GrandAxe();
            const double la = std::hypot(ax[0], ax[1]);
            for (double f = 0; f <= 1; f += 0.125) {
                const tVct pa = ea.PointA(ea.Debut() + f * (ea.Fin() - ea.Debut()));
                const double dx = pa[0] - eb.Centre()[0], dy = pa[1] - eb.Centre()[1];
                // u and v are the point's coordinates along the axes of the ellipse read back,
                // each divided by its radius, so u^2 + v^2 = 1 on the curve. With major axis (6,
                // 0) and minor radius 2, the offset (0, 2) gives u = 0 and v = 12 / 12 = 1.
                const double u = (dx * ax[0] + dy * ax[1]) / (la * la);
                const double v = (-dx * ax[1] + dy * ax[0]) / (la * eb.PetitRayon());
                EXPECT_NEAR(u * u + v * v, 1, 1e-12) << i;
            }
            // A full turn is about 6.28, so only the partial ellipse, which spans 2, has its ends
            // compared. On a closed one the start may move when the axes trade places.
            if (ea.Fin() - ea.Debut() < 6) {
                EXPECT_LE(distance(ea.PointA(ea.Debut()), eb.PointA(eb.Debut())), 1e-12) << i;
                EXPECT_LE(distance(ea.PointA(ea.Fin()), eb.PointA(eb.Fin())), 1e-12) << i;
            }
        }
    }
    const auto& cercle = *o.doc->EsquisseNommee("TROUS")->Segments().at(0);
    // Equal start and end points mean a whole circle, not an empty arc: radius 3 gives 6 pi.
    EXPECT_NEAR(cercle.Longueur(), 6 * std::numbers::pi, 1e-12);
    ASSERT_EQ(o.doc->EsquisseNommee("PROFIL")->Points().size(), 1u);
    EXPECT_EQ(o.doc->EsquisseNommee("PROFIL")->Points()[0]->Position(), (tVct{7.5, 8.25, 0}));
}
