// The conversion run on the public drawings: every chain that replaces a
// spline is continuous and follows the spline, more closely with more arcs,
// and the converted drawing saves and opens again.
#include "drawing/Dxf.h"
#include "entities/fctSpline.h"
#include "geometry/fctBiArc.h"
#include "tests/CorpusDxf.h"
#include "tests/DossierTemporaire.h"
#include "tests/geometrie/MesureChaine.h"
#include "tests/pipeline/Atelier.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::tVct;
using kestrel::test::EtatPropre;

namespace {

const std::filesystem::path kCorpus = kestrel::test::kCorpusDxf;

double distance(const tVct& a, const tVct& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Points along a created line or arc, start to end.
std::vector<tVct> echantillonner(const engine::SegmentBase& s) {
    const auto p = s.Points();
    std::vector<tVct> r;
    for (int k = 0; k <= 8; ++k) {
        const double f = k / 8.0;
        if (s.Type() == code::kLigne) {
            r.push_back({p[0][0] + f * (p[1][0] - p[0][0]), p[0][1] + f * (p[1][1] - p[0][1]),
                         p[0][2] + f * (p[1][2] - p[0][2])});
        } else {
            const auto& arc = static_cast<const engine::Arc&>(s);
            const double a0 = std::atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
            const double a = a0 + arc.Sens() * f * arc.Balayage();
            r.push_back({p[0][0] + arc.Rayon() * std::cos(a), p[0][1] + arc.Rayon() * std::sin(a),
                         p[1][2]});
        }
    }
    return r;
}

struct Mesure {
    double ecartMax = 0;   // relative to each spline's extent
    double ecartCorde = 0; // relative to the chord of each bi-arc
    double trouMax = 0;    // gaps in the chain, relative
    std::size_t biArcs = 0;
};

// Walks every spline entity of the last run with its created segments,
// measured against the source sketch's pieces sampled for nb bi-arcs each.
Mesure mesurer(const engine::Esquisse& source, int nb) {
    Mesure m;
    for (std::size_t k = 0; k < tabEntite.size(); ++k) {
        const auto* sp = dynamic_cast<const tSpline*>(tabEntite[k].get());
        if (!sp) {
            continue;
        }
        const auto pieces = test::PiecesSpline(source, sp->entName);
        if (pieces.empty()) {
            EXPECT_TRUE(tabWeldment[k]->wldSegment.empty())
                << sp->entName << " : pièces introuvables";
            continue;
        }
        double etendue = 0;
        const tVct origine = kestrel::ptOnSegment(pieces[0], 0);
        for (const auto& piece : pieces) {
            for (int j = 0; j <= 8; ++j) {
                etendue = std::max(etendue,
                                   vctNorme(vctSub(kestrel::ptOnSegment(piece, j / 8.0), origine)));
            }
        }
        const auto& crees = tabWeldment[k]->wldSegment;
        std::size_t e = 0;
        for (const auto& piece : pieces) {
            if (pieceDegeneree(piece)) {
                continue;
            }
            for (int j = 1; j <= nb; ++j, e += 2) {
                ++m.biArcs;
                const auto* s0 = dynamic_cast<const engine::SegmentBase*>(crees.at(e).get());
                const auto* s1 = dynamic_cast<const engine::SegmentBase*>(crees.at(e + 1).get());
                // Each element runs from the junction to its mark.
                const tVct P0 = kestrel::ptOnSegment(piece, double(j - 1) / double(nb)),
                           P1 = kestrel::ptOnSegment(piece, double(j) / double(nb));
                const double corde = vctNorme(vctSub(P1, P0));
                for (const auto* s : {s0, s1}) {
                    if (!s) {
                        continue; // nothing created for a zero-length element
                    }
                    const auto pts = echantillonner(*s);
                    const tVct marque = s == s0 ? P0 : P1;
                    m.trouMax = std::max(m.trouMax, distance(marque, pts.back()) / etendue);
                    if (s0 && s1) {
                        const auto autre = echantillonner(s == s0 ? *s1 : *s0);
                        m.trouMax = std::max(
                            m.trouMax,
                            std::hypot(pts[0][0] - autre[0][0], pts[0][1] - autre[0][1]) / etendue);
                    }
                    for (const auto& q : pts) {
                        double dmin = 1e300;
                        for (int t = 0; t <= 256; ++t) {
                            const double u = (j - 1 + t / 256.0) / nb;
                            dmin = std::min(dmin, distance(kestrel::ptOnSegment(piece, u), q));
                        }
                        m.ecartMax = std::max(m.ecartMax, dmin / etendue);
                        if (corde > 1e-6 * etendue) {
                            m.ecartCorde = std::max(m.ecartCorde, dmin / corde);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(e, crees.size()) << "deux créations par bi-arc";
    }
    return m;
}

class ConversionCorpus : public test::AtelierCao {
  protected:
    void SetUp() override {
        if (!kestrel::test::CorpusDxfPresent()) {
            return;
        }
    }
    std::shared_ptr<engine::Document> ouvrir(const std::string& fichier) {
        std::int32_t e = 0, w = 0;
        return std::dynamic_pointer_cast<engine::Document>(
            app->OpenDoc6((kCorpus / fichier).string(), code::kDocPiece, 1, "", e, w));
    }
};

} // namespace

TEST_F(ConversionCorpus, ChainesContinuesQuiSuiventLesSplines) {
    const char* fichiers[] = {"fusion360_sketch_profile_splines_lines_R14.dxf",
                              "bracket_part_lines_arcs_ellipses_splines_R2000.dxf",
                              "fan_grille_closed_nonperiodic_splines_R14.dxf",
                              "font_outline_digits_closed_periodic_R14.dxf",
                              "squircle_rational_quadratic_closed_R2004.dxf",
                              "spiral_single_cubic_R14.dxf"};
    for (const char* fichier : fichiers) {
        double ecartGrossier = 0;
        for (int reglette : {2, 4, 16}) {
            EtatPropre::reinitialiser();
            doc = ouvrir(fichier);
            ASSERT_NE(doc, nullptr) << fichier;
            source = doc->Esquisses().front();
            fenetre.trackBar1 = reglette;
            convertir();
            const Mesure m = mesurer(*source, NbBiArcs());
            EXPECT_GT(m.biArcs, 0u) << fichier;
            EXPECT_LT(m.trouMax, 1e-9) << fichier << " à " << reglette << " arcs";
            // Each bi-arc stays close to the stretch of curve it replaces, a
            // small fraction of its chord, and more arcs follow the spline
            // more closely.
            EXPECT_LT(m.ecartCorde, 0.15) << fichier << " à " << reglette << " arcs";
            if (reglette == 2) {
                ecartGrossier = m.ecartMax;
            }
            if (reglette == 16) {
                EXPECT_LT(m.ecartMax, 1e-3) << fichier;
                EXPECT_LT(m.ecartMax, ecartGrossier) << fichier;
            }
        }
    }
}

TEST_F(ConversionCorpus, DessinConvertiEnregistreEtRouvert) {
    const test::DossierTemporaire temporaire;
    const auto sortie = temporaire / "converti.dxf";
    for (const char* fichier : {"logo_owl_bezier_splines_lwpolyline_R14.dxf",
                                "parts_nest_lines_arcs_circles_splines_R2000.dxf",
                                "symbol_quadratic_splines_arcs_lines_R2007.dxf"}) {
        EtatPropre::reinitialiser();
        doc = ouvrir(fichier);
        ASSERT_NE(doc, nullptr);
        source = doc->Esquisses().front();
        fenetre.trackBar1 = 8;
        convertir();
        const auto convertie = cible();
        std::size_t crees = 0;
        for (const auto& c : tabWeldment) {
            crees += std::count_if(c->wldSegment.begin(), c->wldSegment.end(),
                                   [](const auto& s) { return s != nullptr; });
        }
        ASSERT_EQ(convertie->Segments().size(), crees) << fichier;
        doc->EnregistrerSous(sortie.string());

        std::int32_t e = 0, w = 0;
        auto relu = std::dynamic_pointer_cast<engine::Document>(
            app->OpenDoc6(sortie.string(), code::kDocPiece, 1, "", e, w));
        ASSERT_NE(relu, nullptr) << fichier;
        EXPECT_EQ(w, 0);
        auto esquisse = relu->EsquisseNommee(convertie->Nom());
        ASSERT_NE(esquisse, nullptr) << fichier;
        EXPECT_EQ(esquisse->Segments().size(), crees) << fichier;
        EXPECT_EQ(relu->EsquisseNommee(source->Nom())->Segments().size(),
                  source->Segments().size());
        for (std::size_t i = 0; i < crees; ++i) {
            EXPECT_EQ(esquisse->Segments()[i]->Type(), convertie->Segments()[i]->Type())
                << fichier << " " << i;
            EXPECT_NEAR(esquisse->Segments()[i]->Longueur(), convertie->Segments()[i]->Longueur(),
                        1e-9 * std::max(1.0, convertie->Segments()[i]->Longueur()));
        }
    }
}

TEST_F(ConversionCorpus, RayonMinimalGardeAutourDeVirages) {
    // Closed splines with several bends tighter than the minimum radius:
    // the curve around each is fitted again, the wide window of a later
    // bend sometimes covering an earlier one. Every chain stays whole and
    // tangent, keeps the radius, and strays only as far as it says.
    if (!kestrel::test::CorpusDxfPresent()) {
        GTEST_SKIP() << "dessins publics absents";
    }
    EtatPropre::reinitialiser();
    doc = ouvrir("blocks_splines_deg2_deg3_closed_fitpoints_R2007.dxf");
    ASSERT_NE(doc, nullptr);
    source = doc->EsquisseNommee("entities");
    ASSERT_NE(source, nullptr);
    const double tau = 0.1;
    mode = {tau, 0.0, 15.0};
    convertir();
    std::size_t gardees = 0;
    for (const auto& entite : tabEntite) {
        const auto* sp = dynamic_cast<const tSpline*>(entite.get());
        if (!sp || sp->Chaine().elements.empty()) {
            continue;
        }
        const tChaineArcs& ch = sp->Chaine();
        SCOPED_TRACE(sp->entName);
        test::verifierChaine(ch, 1e3, 1e-6);
        EXPECT_EQ(ch.nbSousRayonMin, 0u);
        for (const auto& e : ch.elements) {
            if (e.elmType == 1) {
                EXPECT_GE(test::mesurerArc(e).rayon, 15 * (1 - 1e-12));
            }
        }
        test::Spline coefs;
        for (const auto& piece : test::PiecesSpline(*source, sp->entName)) {
            coefs.push_back(piece.sgCoefSW);
        }
        ASSERT_FALSE(coefs.empty());
        EXPECT_LE(test::ecartDense(coefs, ch, 32), std::max(tau, ch.ecartRayonMin) * (1 + 1e-9));
        gardees += ch.nbTronconsRayonMin > 0 ? 1 : 0;
    }
    EXPECT_GT(gardees, 1u);
}

TEST_F(ConversionCorpus, LimitesDeLaMachineTenuesSurTousLesDessins) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "trop long sous les sanitizers : vérifié dans la construction normale";
#endif
    // Every public drawing, at three tolerances, under three sets of machine
    // limits scaled to the size of its splines: every chain, measured by the
    // tests' own dense measure, stays within the tolerance (or, where it
    // keeps the minimum radius beyond it, within the deviation it gives),
    // tangent at its junctions, with no arc sweeping more than the largest
    // angle; those below the minimum radius are the ones the fit counted
    // (where no chain through the curve's tangents keeps it), and a plane
    // curve keeps no arc flatter than the largest radius.
    struct Jeu {
        const char* nom;
        double rayonMin, rayonMax; // fractions of the size of the splines
        double angleMax;           // degrees
    };
    const Jeu jeux[] = {{"rayon minimal", 1.0 / 50, 0, 0},
                        {"rayon maximal et quart de tour", 0, 0.5, 90},
                        {"les trois", 1.0 / 100, 1.0, 60}};
    std::vector<std::filesystem::path> fichiers;
    for (const auto& f : std::filesystem::directory_iterator(kCorpus)) {
        if (f.path().extension() == ".dxf") {
            fichiers.push_back(f.path().filename());
        }
    }
    std::sort(fichiers.begin(), fichiers.end());
    ASSERT_FALSE(fichiers.empty());
    // The drawings' control points carry about six significant digits: their
    // joints are tangent to about 1e-6 rad, and the fit spans those up to
    // 1e-5 rad with a mean tangent. The chains are held to 1e-6 rad.
    constexpr double kTangentesCorpus = 1e-6;
    std::size_t chaines = 0, arcs = 0, avecLimites = 0, sansLimites = 0, elargies = 0;
    // Chains the curve lets keep every limit within the tolerance, with and
    // without the limits.
    std::size_t permisAvec = 0, permisSans = 0;
    for (const auto& fichier : fichiers) {
        for (double tau : {1.0, 0.1, 0.01}) {
            // Without limits first: the size of the splines, and the
            // elements the limits are weighed against.
            double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
            std::size_t libres = 0;
            std::map<std::string, std::size_t> libresParChaine; // by sketch and name
            auto parcourir = [&](const std::string& ou, bool limites, const auto& f) {
                EtatPropre::reinitialiser();
                doc = ouvrir(fichier.string());
                ASSERT_NE(doc, nullptr) << fichier;
                const auto esquisses = doc->Esquisses();
                for (const auto& esquisse : esquisses) {
                    source = esquisse;
                    convertir();
                    for (const auto& entite : tabEntite) {
                        if (const auto* sp = dynamic_cast<const tSpline*>(entite.get())) {
                            EXPECT_EQ(sp->splEchec, "") << ou << ", " << sp->entName;
                            (limites ? avecLimites : sansLimites) += sp->Chaine().elements.size();
                            f(*sp);
                        }
                    }
                }
            };
            mode = {tau, 0.0};
            parcourir(fichier.string(), false, [&](const tSpline& sp) {
                libres += sp.Chaine().elements.size();
                libresParChaine[source->Nom() + "/" + sp.entName] = sp.Chaine().elements.size();
                if (!sp.Chaine().elements.empty()) {
                    SCOPED_TRACE(fichier.string() + " sans limites, " + sp.entName);
                    test::verifierChaine(sp.Chaine(), 1e3, kTangentesCorpus);
                }
                for (const auto& piece : test::PiecesSpline(*source, sp.entName)) {
                    for (int k = 0; k <= 8; ++k) {
                        const tVct p = kestrel::ptOnSegment(piece, k / 8.0);
                        for (int j = 0; j < 3; ++j) {
                            lo[j] = std::min(lo[j], p[j]);
                            hi[j] = std::max(hi[j], p[j]);
                        }
                    }
                }
            });
            if (libres == 0) {
                break; // no spline in this drawing
            }
            const double d = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
            for (const Jeu& jeu : jeux) {
                mode = {tau, 0.0, jeu.rayonMin * d, jeu.angleMax, jeu.rayonMax * d};
                const std::string ou =
                    fichier.string() + ", tolérance " + std::to_string(tau) + ", " + jeu.nom;
                parcourir(ou, true, [&](const tSpline& sp) {
                    const tChaineArcs& ch = sp.Chaine();
                    if (ch.elements.empty()) {
                        return;
                    }
                    ++chaines;
                    test::Spline coefs;
                    bool plane = true;
                    for (const auto& piece : test::PiecesSpline(*source, sp.entName)) {
                        coefs.push_back(piece.sgCoefSW);
                        const auto& c = piece.sgCoefSW;
                        plane = plane && c[5] == 0 && c[8] == 0 && c[11] == 0;
                    }
                    ASSERT_FALSE(coefs.empty()) << ou << ", " << sp.entName;
                    test::verifierChaine(ch, d, kTangentesCorpus);
                    std::size_t sous = 0, sur = 0;
                    for (const auto& e : ch.elements) {
                        if (e.elmType != 1) {
                            continue;
                        }
                        ++arcs;
                        const test::ArcMesure m = test::mesurerArc(e);
                        if (mode.angleMax > 0) {
                            EXPECT_LE(m.balayage,
                                      mode.angleMax * std::numbers::pi / 180 * (1 + 1e-9))
                                << ou;
                        }
                        sous += m.rayon < mode.rayonMin ? 1 : 0;
                        sur += mode.rayonMax > 0 && m.rayon > mode.rayonMax * (1 + 1e-9) ? 1 : 0;
                    }
                    EXPECT_EQ(sous, ch.nbSousRayonMin) << ou << ", " << sp.entName;
                    EXPECT_EQ(sur, ch.nbSurRayonMax) << ou << ", " << sp.entName;
                    // In a plane, arc-line-arc paths (or a line where the
                    // curve turns too little for arcs of that radius) left
                    // no flatter arc on any of these drawings, and loops of
                    // the minimum radius no tighter one where the curve
                    // turns back tighter than that.
                    if (plane) {
                        EXPECT_EQ(sur, 0u) << ou << ", " << sp.entName;
                        EXPECT_EQ(sous, 0u) << ou << ", " << sp.entName;
                    }
                    if (sous > 0) {
                        EXPECT_LT(ch.rayonSerre, mode.rayonMin) << ou;
                    }
                    // Beyond the tolerance only where the chain keeps the
                    // minimum radius, and as far as it says.
                    elargies += ch.nbTronconsRayonMin > 0 ? 1 : 0;
                    if (ch.nbTronconsRayonMin == 0 && sous == 0 && sur == 0) {
                        const auto libre = libresParChaine.find(source->Nom() + "/" + sp.entName);
                        ASSERT_NE(libre, libresParChaine.end()) << ou << ", " << sp.entName;
                        permisAvec += ch.elements.size();
                        permisSans += libre->second;
                    }
                    EXPECT_LE(test::ecartDense(coefs, ch, 32),
                              std::max(tau, ch.ecartRayonMin) * (1 + 1e-9))
                        << ou << ", " << sp.entName;
                });
            }
        }
    }
    EXPECT_GT(chaines, 0u);
    EXPECT_GT(arcs, 0u);
    // Where the curve allows the limits, they cost at most a tenth more
    // elements.
    ASSERT_GT(permisSans, 0u);
    EXPECT_LE(double(permisAvec), 1.10 * double(permisSans)) << permisAvec << " / " << permisSans;
    // Each set of limits against the same drawings without them.
    std::cout << chaines << " chaînes, " << arcs << " arcs vérifiés ; par jeu de limites "
              << double(avecLimites) / 3 << " éléments, sans limites " << sansLimites
              << " ; chaînes gardant le rayon minimal au-delà de la tolérance : " << elargies
              << " ; là où la courbe permet les limites, " << permisAvec << " éléments contre "
              << permisSans << " sans limites\n";
}
