#include "entities/fctSpline.h"
#include "geometry/fctBiArc.h"
#include "tests/pipeline/Atelier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::tVct;
using kestrel::test::AtelierCao;
using kestrel::test::EtatPropre;

namespace {

// A smooth S-shaped cubic piece from (0,0) to (4,2), horizontal at both ends.
const std::vector<double> kPieceS = {0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0};

// Two cubic pieces joined at (3,1).
const std::vector<double> kDeuxPieces = {0, 0, 0, 2, 0, 0, 1, 2, 0, 0,  -1, 0,
                                         3, 1, 0, 2, 0, 0, 0, 1, 0, -1, 1,  0};

std::vector<double> cercleBezier() {
    // Four cubic pieces approximating the unit circle.
    const double k = 0.5522847498;
    std::vector<double> c;
    const double pts[4][4][2] = {{{1, 0}, {1, k}, {k, 1}, {0, 1}},
                                 {{0, 1}, {-k, 1}, {-1, k}, {-1, 0}},
                                 {{-1, 0}, {-1, -k}, {-k, -1}, {0, -1}},
                                 {{0, -1}, {k, -1}, {1, -k}, {1, 0}}};
    for (const auto& b : pts) {
        const double A[4][2] = {
            {b[0][0], b[0][1]},
            {3 * (b[1][0] - b[0][0]), 3 * (b[1][1] - b[0][1])},
            {3 * (b[0][0] - 2 * b[1][0] + b[2][0]), 3 * (b[0][1] - 2 * b[1][1] + b[2][1])},
            {b[3][0] - 3 * b[2][0] + 3 * b[1][0] - b[0][0],
             b[3][1] - 3 * b[2][1] + 3 * b[1][1] - b[0][1]}};
        for (const auto& a : A) {
            c.insert(c.end(), {a[0] * 10, a[1] * 10, 0});
        }
    }
    return c;
}

// Unit tangent of a created arc at its end point, in its direction of travel.
tVct tangenteFinale(const engine::Arc& a) {
    const auto p = a.Points(); // centre, start, end
    const double rx = p[2][0] - p[0][0], ry = p[2][1] - p[0][1];
    const double r = std::hypot(rx, ry);
    return {-ry / r * a.Sens(), rx / r * a.Sens(), 0};
}

// The marks a piece is sampled at for nb bi-arcs, t = j / nb: its points and
// the tangents there as the decoding takes them.
std::vector<tBalise> marques(const tSegment& piece, int nb) {
    std::vector<tBalise> m(std::size_t(nb) + 1);
    for (int j = 0; j <= nb; ++j) {
        const double t = double(j) / double(nb);
        m[j].blsCoord = ptOnSegment(piece, t);
        m[j].blsTngte = ptTangteBalise(piece, t);
    }
    return m;
}

} // namespace

using Conversion = AtelierCao;

TEST_F(Conversion, ExempleCompletDuParcours) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    source->AjouterLigne({0, 0, 0}, {0, 10, 0})->SetConstructionGeometry(true);
    source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
    source->AjouterSpline(kPieceS);
    source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    convertir();
    EXPECT_EQ(numEntite, 3);
    ASSERT_EQ(tabEntite.size(), 4u);
    ASSERT_EQ(tabWeldment.size(), 4u);
    EXPECT_EQ(fenetre.memo1,
              (std::vector<std::string>{" - Entité 0 : Ligne1", " - Entité 2 : Arc1",
                                        " - Entité 3 : Spline1", " - Entité 4 : Parabole1"}));
    EXPECT_EQ(fenetre.progression, (std::vector<int>{0, 50, 75, 100}));
    EXPECT_EQ(fenetre.label4.back(), "- Entité n° 4 / 4");
    EXPECT_EQ(fenetre.messagesTraites, 4) << "une vérification d'abandon par entité convertie";
    const int types[] = {0, 1, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabEntite[i]->entType, types[i]);
    }
    EXPECT_EQ(tabEntite[2]->entName, "Spline1");
    EXPECT_NEAR(tabEntite[0]->entLg, 10, 1e-12);
    // nb = 1 (track bar at 2): one bi-arc, two creations for the spline.
    EXPECT_EQ(tabWeldment[0]->wldSegment.size(), 1u);
    EXPECT_EQ(tabWeldment[2]->wldSegment.size(), 2u);
    EXPECT_EQ(cible()->Segments().size(), 5u);
    EXPECT_EQ(doc->SketchManager()->ActiveSketch(), nullptr) << "l'édition est refermée";
}

TEST_F(Conversion, ProgressionSurNeufSegmentsEtSautsSansTrace) {
    for (int i = 0; i < 9; ++i) {
        source->AjouterLigne({double(i), 0, 0}, {double(i), 1, 0});
    }
    convertir();
    EXPECT_EQ(fenetre.progression, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));

    // Only text and construction geometry: as an empty list.
    EtatPropre::reinitialiser();
    source = doc->NouvelleEsquisse();
    source->AjouterTexte("COTE", {0, 0, 0});
    source->AjouterLigne({0, 0, 0}, {1, 0, 0})->SetConstructionGeometry(true);
    fenetre.progression.clear();
    fenetre.label4.clear();
    journal();
    convertir();
    EXPECT_EQ(numEntite, -1);
    EXPECT_TRUE(tabEntite.empty());
    EXPECT_TRUE(tabWeldment.empty());
    EXPECT_TRUE(fenetre.memo1.empty()) << "Memo1 est vidé";
    EXPECT_TRUE(fenetre.progression.empty());
    EXPECT_TRUE(fenetre.label4.empty());
    EXPECT_EQ(moteur().Compter("InsertSketch"), 2u);
}

TEST_F(Conversion, ListeVideEtSegmentUnique) {
    journal();
    TraiteEntites(doc, {}, -1, reglages());
    EXPECT_EQ(numEntite, -1);
    EXPECT_EQ(moteur().Compter("InsertSketch"), 2u);
    EXPECT_EQ(moteur().Compter("ClearSelection2"), 1u);

    source->AjouterLigne({0, 0, 0}, {3, 0, 0});
    convertir();
    EXPECT_EQ(numEntite, 0);
    EXPECT_EQ(fenetre.progression, (std::vector<int>{100}));
    EXPECT_EQ(fenetre.label4.back(), "- Entité n° 0 / 0");
}

TEST_F(Conversion, DeuxParcoursDeSuite) {
    source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    source->AjouterArc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
    convertir();
    ASSERT_EQ(tabEntite.size(), 2u);
    source = doc->NouvelleEsquisse();
    source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    convertir();
    ASSERT_EQ(tabEntite.size(), 1u);
    ASSERT_EQ(tabWeldment.size(), 1u);
    EXPECT_EQ(tabEntite[0]->entType, 5);
    source = doc->NouvelleEsquisse();
    source->AjouterTexte("rien", {0, 0, 0});
    convertir();
    EXPECT_TRUE(tabEntite.empty());
    EXPECT_TRUE(tabWeldment.empty());
    EXPECT_EQ(numEntite, -1);
}

TEST_F(Conversion, AbandonConfirmeOuRefuse) {
    for (int i = 0; i < 5; ++i) {
        source->AjouterLigne({double(i), 0, 0}, {double(i), 1, 0});
    }
    // Escape pressed while the entity at position 1 is converted.
    fenetre.pendantMessages = [](int n) { bAbandon = (n == 2); };
    fenetre.reponses = {Bouton::Abandonner};
    journal();
    convertir();
    EXPECT_EQ(tabEntite.size(), 2u) << "l'entité de la position 1 est convertie, pas la suivante";
    EXPECT_EQ(cible()->Segments().size(), 2u);
    EXPECT_EQ(fenetre.boites.size(), 1u);
    EXPECT_EQ(moteur().Compter("InsertSketch"), 2u) << "l'édition est refermée après l'abandon";
    EXPECT_TRUE(bAbandon);

    fenetre.boites.clear();
    fenetre.messagesTraites = 0;
    fenetre.reponses = {Bouton::Ignorer};
    convertir();
    EXPECT_EQ(tabEntite.size(), 5u) << "refusé : le parcours continue";
    EXPECT_EQ(fenetre.boites.size(), 1u);
    EXPECT_FALSE(bAbandon);
}

TEST_F(Conversion, LignesEtArcsRecreesALIdentique) {
    source->AjouterLigne({0, 0, 0}, {10, 5, 0});
    source->AjouterArc({1, 2, 0}, {4, 2, 0}, {1, 5, 0}, -1);
    source->AjouterArc({1, 2, 0}, {4, 2, 0}, {1, 5, 0}, 1);
    journal();
    convertir();
    EXPECT_EQ(appels({"CreateLine", "CreateArc"}),
              (std::vector<std::string>{"CreateLine(0, 0, 0, 10, 5, 0)",
                                        "CreateArc(1, 2, 0, 4, 2, 0, 1, 5, 0, -1)",
                                        "CreateArc(1, 2, 0, 4, 2, 0, 1, 5, 0, 1)"}));
    // The line decoder clears the selection three times, the arc decoder
    // twice; the run clears it once before its loop.
    EXPECT_EQ(moteur().Compter("ClearSelection2"), 1u + 3u + 2u + 2u);
    EXPECT_EQ(moteur().Compter("GetStartPoint2"), 3u);
    for (const auto& c : tabWeldment) {
        ASSERT_EQ(c->wldSegment.size(), 1u);
    }
    const auto& segs = cible()->Segments();
    EXPECT_NEAR(segs[1]->Longueur(), 1.5 * std::numbers::pi * 3, 1e-12);
    EXPECT_NEAR(segs[2]->Longueur(), 0.5 * std::numbers::pi * 3, 1e-12);
}

TEST_F(Conversion, ParaboleRecreeeParSesQuatrePoints) {
    source->AjouterParabole({1, 2, 0}, {1, 1, 0}, {-1, 2, 0}, {3, 2, 0});
    journal();
    convertir();
    EXPECT_EQ(appels({"CreateParabola"}),
              (std::vector<std::string>{"CreateParabola(1, 2, 0, 1, 1, 0, -1, 2, 0, 3, 2, 0)"}));
    EXPECT_EQ(moteur().Compter("ClearSelection2"), 1u + 2u);
    EXPECT_EQ(tabWeldment[0]->wldSegment[0]->GetType(), code::kParabole);
}

TEST_F(Conversion, EllipseConvertieParLeSystemeDeCao) {
    source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    source->AjouterEllipse({0, 0, 0}, {3, 0, 0}, 1);
    journal();
    convertir();
    EXPECT_EQ(appels({"SelectByID2", "SketchUseEdge3"}),
              (std::vector<std::string>{"SelectByID2(\"Ellipse1@Esquisse1\", \"EXTSKETCHSEGMENT\", "
                                        "0, 0, 0, True, 0, <aucun>, 0)",
                                        "SketchUseEdge3(False, False)"}));
    ASSERT_EQ(tabWeldment[1]->wldSegment.size(), 1u);
    EXPECT_EQ(tabWeldment[1]->wldSegment[0]->GetType(), code::kEllipse);
    EXPECT_EQ(tabWeldment[1]->wldSegment[0]->GetSketch(), cible());
    EXPECT_EQ(moteur().Compter("ClearSelection2"), 1u + 3u + 3u);
}

TEST_F(Conversion, GeometrieGardeeSeulementPourLesMembres) {
    // The geometry of each created segment is what the members' cut list
    // measures; a run no weldment follows keeps the segments without it.
    source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    source->AjouterSpline(cercleBezier());
    for (bool garder : {true, false}) {
        EtatPropre::reinitialiser();
        swSketchSel = source;
        auto segs = segmentsSource();
        tReglagesPassage r = reglages();
        r.garderGeometrie = garder;
        const tBilanPassage bilan = TraiteEntites(doc, segs, 1, r);
        ASSERT_EQ(tabWeldment.size(), 2u);
        EXPECT_EQ(bilan.nbSegmentsCrees, cible()->Segments().size());
        for (const auto& c : tabWeldment) {
            ASSERT_FALSE(c->wldSegment.empty());
            EXPECT_EQ(c->wldGeometrie.size(), garder ? c->wldSegment.size() : 0u) << garder;
        }
    }
}

TEST_F(Conversion, EllipseNonConvertieNeNoteRien) {
    source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    source->AjouterEllipse({0, 0, 0}, {3, 0, 0}, 1);
    convertir();
    // The selected sketch is not the ellipse's: its selection by name finds
    // nothing and nothing is converted.
    swSketchSel = doc->NouvelleEsquisse("Vide");
    auto segs = segmentsSource();
    TraiteEntites(doc, segs, 1, reglages());
    ASSERT_EQ(tabWeldment.size(), 2u);
    EXPECT_EQ(tabWeldment[0]->wldSegment.size(), 1u);
    EXPECT_TRUE(tabWeldment[1]->wldSegment.empty())
        << "la ligne de l'entité précédente n'est pas notée une seconde fois";
}

TEST_F(Conversion, SplineDeNPiecesANbBiArcs) {
    source->AjouterSpline(cercleBezier());
    for (int reglette : {2, 4, 8, 16}) {
        fenetre.trackBar1 = reglette;
        const int nb = reglette / 2;
        journal();
        moteur().ViderJournal();
        convertir();
        EXPECT_TRUE(tabEntite[0]->entSegment.empty()) << "les pièces ne restent pas en mémoire";
        const auto pieces = piecesSource("Spline1");
        ASSERT_EQ(pieces.size(), 4u);
        const auto& comp = tabWeldment[0]->wldSegment;
        ASSERT_EQ(comp.size(), std::size_t(2 * nb * 4)) << nb;
        EXPECT_EQ(moteur().Compter("CreateArc") + moteur().Compter("CreateLine"), comp.size());
        // Each bi-arc joins the marks at t = (j - 1) / nb and j / nb of its
        // piece, piece i read from index 12 i of the polynomial data: the
        // first element, drawn from the junction back, ends on the first
        // mark, the second on the other.
        std::size_t k = 0;
        for (const auto& piece : pieces) {
            for (int j = 1; j <= nb; ++j, k += 2) {
                for (int e = 0; e < 2; ++e) {
                    auto* s = dynamic_cast<engine::SegmentBase*>(comp.at(k + e).get());
                    ASSERT_NE(s, nullptr);
                    const tVct fin = s->Points().back();
                    const tVct attendu = ptOnSegment(piece, double(j - 1 + e) / nb);
                    EXPECT_NEAR(fin[0], attendu[0], 1e-12) << nb << ", marque " << j - 1 + e;
                    EXPECT_NEAR(fin[1], attendu[1], 1e-12) << nb << ", marque " << j - 1 + e;
                }
            }
        }
        // Recorded in creation order: the chain runs head to tail.
        for (std::size_t k = 0; k < comp.size(); ++k) {
            auto* s = dynamic_cast<engine::SegmentBase*>(comp[k].get());
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Nom(), cible()->Segments()[k]->Nom());
        }
    }
}

TEST_F(Conversion, PieceDroiteDonneDesLignes) {
    source->AjouterSpline({0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0});
    fenetre.trackBar1 = 6;
    convertir();
    const auto& segs = cible()->Segments();
    ASSERT_EQ(segs.size(), 6u);
    for (const auto& s : segs) {
        EXPECT_EQ(s->Type(), code::kLigne);
    }
}

TEST_F(Conversion, SplineSansPieceNeCreeRien) {
    source->AjouterSpline({});
    convertir();
    EXPECT_TRUE(tabWeldment[0]->wldSegment.empty());
}

// Every created arc must be the arc its bi-arc element stands for: it ends
// with the bi-arc's tangent there, and it stays on the curve it replaces
// instead of running round the rest of its circle.
TEST_F(Conversion, SensDesArcsDesBiArcs) {
    struct Cas {
        const char* nom;
        std::vector<double> coefs;
        int reglette;
    };
    const Cas cas[] = {
        {"S", kPieceS, 2},
        {"deux pièces", kDeuxPieces, 6},
        {"cercle", cercleBezier(), 8},
        {"cercle fin", cercleBezier(), 16},
    };
    for (const auto& c : cas) {
        EtatPropre::reinitialiser();
        source = doc->NouvelleEsquisse();
        auto spline = source->AjouterSpline(c.coefs);
        fenetre.trackBar1 = c.reglette;
        convertir();
        const auto pieces = piecesSource(spline->Nom());
        const auto& comp = tabWeldment[0]->wldSegment;
        std::size_t k = 0;
        int sensTrouves[2] = {0, 0};
        double taille = 0;
        for (const auto& piece : pieces) {
            for (double t = 0; t <= 1; t += 0.125) {
                const auto p = ptOnSegment(piece, t);
                taille = std::max(taille, std::hypot(p[0], p[1]));
            }
        }
        for (const auto& piece : pieces) {
            const auto m = marques(piece, c.reglette / 2);
            for (std::size_t j = 1; j < m.size(); ++j) {
                for (int e = 0; e < 2; ++e, ++k) {
                    auto* arc = dynamic_cast<engine::Arc*>(comp[k].get());
                    if (!arc) {
                        continue;
                    }
                    ++sensTrouves[arc->Sens() > 0];
                    // First element: drawn from J back to P0, it ends along -T0.
                    // Second: drawn from J to P1, it ends along T1.
                    const tVct attendue = e == 0 ? vctMul(m[j - 1].blsTngte, -1) : m[j].blsTngte;
                    const tVct fin = tangenteFinale(*arc);
                    EXPECT_NEAR(fin[0], attendue[0], 1e-9) << c.nom << " élément " << k;
                    EXPECT_NEAR(fin[1], attendue[1], 1e-9) << c.nom << " élément " << k;
                    // Every point of the created arc stays near the spline piece.
                    const auto pts = arc->Points();
                    const double r = arc->Rayon();
                    const double a0 = std::atan2(pts[1][1] - pts[0][1], pts[1][0] - pts[0][0]);
                    for (double f = 0; f <= 1; f += 0.25) {
                        const double a = a0 + arc->Sens() * f * arc->Balayage();
                        const tVct q{pts[0][0] + r * std::cos(a), pts[0][1] + r * std::sin(a), 0};
                        double dmin = 1e300;
                        for (double t = 0; t <= 1; t += 1.0 / 512) {
                            dmin = std::min(dmin, vctNorme(vctSub(q, ptOnSegment(piece, t))));
                        }
                        EXPECT_LT(dmin, 0.15 * taille) << c.nom << " élément " << k;
                    }
                }
            }
        }
        EXPECT_EQ(k, comp.size());
        if (std::string(c.nom) == "S") {
            // The S turns left then right. The first arc is drawn backwards,
            // from the junction to the start, so both come out clockwise.
            EXPECT_EQ(sensTrouves[0], 2);
            EXPECT_EQ(sensTrouves[1], 0);
        }
        // The chain's length matches the spline's within the approximation.
        double longueur = 0;
        for (const auto& s : comp) {
            longueur += s->GetLength();
        }
        EXPECT_NEAR(longueur, spline->Longueur(), 0.05 * spline->Longueur()) << c.nom;
    }
}

TEST_F(Conversion, DecodageAvecRapportDesRayons) {
    // P(t) = (t, t^2): the radius of curvature (1 + 4t^2)^1.5 / 2 grows from
    // 0.5 to 5.6 along the piece, so the two weights of an interval differ.
    auto spline = source->AjouterSpline({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0});
    auto rayon = [](double t) { return std::pow(1 + 4 * t * t, 1.5) / 2; };
    fenetre.trackBar1 = 4; // two intervals: [0, 0.5] and [0.5, 1]
    EditionEsquisse(doc->SketchManager(), true);
    tabWeldment.push_back(std::make_shared<tWeldmentComponent>());
    tSpline entite("Spline1", code::kSpline, 0, reglages());
    EXPECT_TRUE(entite.DecodageEntite_kr(doc, nullptr, spline));
    const auto& m = entite.entSegment.at(0).sgBalise;
    const auto crees = doc->SketchManager()->ActiveSketch()->GetSketchSegments();
    ASSERT_EQ(crees.size(), 4u);
    for (int j = 1; j <= 2; ++j) {
        const double debut = (j - 1) / 2.0, fin = j / 2.0;
        EXPECT_NEAR(m[j].blsRay[0], rayon(debut), 1e-12) << "poids 1 : rayon au début";
        EXPECT_NEAR(m[j].blsRay[1], rayon(fin), 1e-12) << "poids 2 : rayon à la fin";
        // The created elements meet where the bi-arc of ratio r(début) : r(fin)
        // puts its junction, not where the swapped ratio would.
        tElemArc e0, e1, s0, s1;
        const tVct P0{debut, debut * debut, 0}, P1{fin, fin * fin, 0};
        const tVct T0 = entite.ptTangte(0, debut), T1 = entite.ptTangte(0, fin);
        BiArcRapport(e0, e1, P0, T0, P1, T1, rayon(debut), rayon(fin));
        BiArcRapport(s0, s1, P0, T0, P1, T1, rayon(fin), rayon(debut));
        ASSERT_GT(std::hypot(e0.elmJonction[0] - s0.elmJonction[0],
                             e0.elmJonction[1] - s0.elmJonction[1]),
                  0.01);
        const auto& premier = dynamic_cast<engine::Arc&>(*crees[2 * (j - 1)]);
        const auto jonction = premier.Points()[1];
        EXPECT_NEAR(jonction[0], e0.elmJonction[0], 1e-9) << "intervalle " << j;
        EXPECT_NEAR(jonction[1], e0.elmJonction[1], 1e-9) << "intervalle " << j;
    }
    EXPECT_TRUE(tabWeldment[0]->wldSegment.empty()) << "rien n'est noté dans un composant";
}

namespace {

// A segment of any type code, as another CAD release might report it. Only a
// skipped segment may ever be one of these: touching anything else fails.
class SegmentDeCode : public ISketchSegment {
  public:
    SegmentDeCode(std::int32_t code, bool construction)
        : code_(code), construction_(construction) {}
    std::int32_t GetType() override { return code_; }
    bool ConstructionGeometry() override { return construction_; }
    std::string GetName() override { return interdit<std::string>("GetName"); }
    double GetLength() override { return interdit<double>("GetLength"); }
    void SetConstructionGeometry(bool) override { interdit<int>("SetConstructionGeometry"); }
    Ref<ICurve> GetCurve() override { return interdit<Ref<ICurve>>("GetCurve"); }
    Ref<ISketch> GetSketch() override { return interdit<Ref<ISketch>>("GetSketch"); }
    bool Select4(bool, Objet) override { return interdit<bool>("Select4"); }

  private:
    template <class T> static T interdit(const char* quoi) {
        ADD_FAILURE() << quoi << " sur un segment qui devait être sauté";
        return T{};
    }
    std::int32_t code_;
    bool construction_;
};

} // namespace

TEST_F(Conversion, SegmentSauteSansVerificationNiLigneNiProgression) {
    struct Cas {
        const char* nom;
        std::int32_t code;
        bool construction;
    };
    const Cas sautes[] = {
        {"texte", code::kTexte, false},
        {"code 6", 6, false},
        {"code 7", 7, false},
        {"code 8", 8, false},
        {"code négatif", -1, false},
        {"code 32", 32, false},
        {"ligne de construction", code::kLigne, true},
    };
    for (const auto& c : sautes) {
        EtatPropre::reinitialiser();
        source = doc->NouvelleEsquisse();
        source->AjouterLigne({0, 0, 0}, {1, 0, 0});
        source->AjouterLigne({1, 0, 0}, {1, 1, 0});
        auto segs = segmentsSource();
        // The odd segment sits between the two lines: positions 0, 2 convert.
        segs.insert(segs.begin() + 1, std::make_shared<SegmentDeCode>(c.code, c.construction));
        fenetre.progression.clear();
        fenetre.label4.clear();
        fenetre.messagesTraites = 0;
        swSketchSel = source;
        TraiteEntites(doc, segs, 2, reglages());
        EXPECT_EQ(fenetre.messagesTraites, 2) << c.nom << " : aucune vérification d'abandon";
        EXPECT_EQ(fenetre.memo1,
                  (std::vector<std::string>{" - Entité 0 : Ligne1", " - Entité 2 : Ligne2"}))
            << c.nom;
        EXPECT_EQ(fenetre.progression, (std::vector<int>{0, 100})) << c.nom;
        EXPECT_EQ(fenetre.label4,
                  (std::vector<std::string>{"- Entité n° 0 / 2", "- Entité n° 2 / 2"}))
            << c.nom;
        EXPECT_EQ(tabEntite.size(), 2u) << c.nom;
    }
}

TEST_F(Conversion, GestionnaireDEsquisseRedemandePourChaqueElement) {
    source->AjouterSpline(kDeuxPieces);
    fenetre.trackBar1 = 6; // three bi-arcs a piece: 12 creations
    journal();
    convertir();
    const std::size_t creations = moteur().Compter("CreateArc") + moteur().Compter("CreateLine");
    ASSERT_EQ(creations, 12u);
    // One request for the run's bracket, then one before every creation.
    EXPECT_EQ(moteur().Compter("SketchManager"), 1 + creations);
    const auto textes = appels({"SketchManager", "CreateArc", "CreateLine"});
    for (std::size_t i = 1; i < textes.size(); i += 2) {
        EXPECT_EQ(textes[i], "SketchManager()") << "avant la création " << (i + 1) / 2;
        EXPECT_NE(textes[i + 1], "SketchManager()");
    }
}

namespace {

// A spline segment whose polynomial data says `annonce` pieces but holds
// `valeurs` numbers (or offers no data at all when `valeurs` is negative).
class SplineAuxDonneesManquantes : public ISketchSegment,
                                   public ICurve,
                                   public ISplineParamData,
                                   public std::enable_shared_from_this<SplineAuxDonneesManquantes> {
  public:
    SplineAuxDonneesManquantes(int annonce, int valeurs) : annonce_(annonce), valeurs_(valeurs) {}
    std::int32_t GetType() override { return code::kSpline; }
    std::string GetName() override { return "Spline9"; }
    double GetLength() override { return 1; }
    bool ConstructionGeometry() override { return false; }
    void SetConstructionGeometry(bool) override {}
    Ref<ICurve> GetCurve() override { return shared_from_this(); }
    Ref<ISketch> GetSketch() override { return nullptr; }
    bool Select4(bool, Objet) override { return false; }
    Objet GetSplineParams() override {
        return valeurs_ < 0 ? nullptr : Objet(std::static_pointer_cast<ICurve>(shared_from_this()));
    }
    bool GetPolynomialData(std::vector<double>& d) override {
        // A straight unit piece, repeated, cut short.
        const double piece[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        d.clear();
        for (int i = 0; i < valeurs_; ++i) {
            d.push_back(piece[i % 12] + (i % 12 == 0 ? i / 12 : 0));
        }
        return true;
    }
    std::int32_t GetPolynomialCount() override { return annonce_; }

  private:
    int annonce_, valeurs_;
};

} // namespace

// Three choices of the decoder beyond the letter of the conversion: it takes
// the one-sided tangent where a piece's end speed vanishes, skips pieces
// reduced to a point, and refuses missing polynomial data before it creates
// anything.
TEST_F(Conversion, ChoixDuDecodeur) {
    fenetre.trackBar1 = 4; // two bi-arcs a piece
    {
        // A Bezier handle on its anchor: P'(0) = 0. The limit tangent at the
        // start is along P''(0), here +x; the piece must convert, the first
        // element leaving P(0) along +x.
        source->AjouterSpline({0, 0, 0, 0, 0, 0, 3, 0, 0, -1, 1, 0});
        convertir();
        const auto& w = tabWeldment.at(0)->wldSegment;
        ASSERT_EQ(w.size(), 4u);
        const auto& premier = dynamic_cast<engine::SegmentBase&>(*w[0]);
        if (auto arc = dynamic_cast<const engine::Arc*>(&premier)) {
            const auto p = arc->Points(); // centre, junction, outer end (0, 0)
            EXPECT_NEAR(p[2][0] - p[0][0], 0, 1e-12) << "rayon au départ perpendiculaire à +x";
        } else {
            ADD_FAILURE() << "le premier élément d'une pièce courbe est un arc";
        }
    }
    {
        // The middle piece is reduced to the point (1, 0): it creates nothing.
        EtatPropre::reinitialiser();
        source = doc->NouvelleEsquisse();
        source->AjouterSpline({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, //
                               1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                               1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
        convertir();
        EXPECT_EQ(tabWeldment.at(0)->wldSegment.size(), 8u) << "2 × 2 éléments × 2 pièces";
        for (const auto& s : tabWeldment[0]->wldSegment) {
            EXPECT_NE(s, nullptr);
        }
    }
    struct Cas {
        const char* nom;
        int annonce, valeurs;
    };
    for (const Cas& c : {Cas{"aucune donnée", 1, -1}, Cas{"une valeur de moins", 2, 23},
                         Cas{"nombre de pièces négatif", -1, 12}}) {
        EtatPropre::reinitialiser();
        journal();
        moteur().ViderJournal();
        EditionEsquisse(doc->SketchManager(), true);
        tabWeldment.push_back(std::make_shared<tWeldmentComponent>());
        tSpline entite("Spline9", code::kSpline, 1, reglages());
        EXPECT_THROW(
            entite.DecodageEntite(
                doc, nullptr, std::make_shared<SplineAuxDonneesManquantes>(c.annonce, c.valeurs)),
            ErreurDecodage)
            << c.nom;
        EXPECT_EQ(moteur().Compter("CreateLine") + moteur().Compter("CreateArc"), 0u) << c.nom;
        EXPECT_TRUE(tabWeldment[0]->wldSegment.empty()) << c.nom;
        EditionEsquisse(doc->SketchManager(), false);
    }
}

// Conversion within a tolerance: the spline entity fits the whole spline, the
// run and the component are unchanged in shape.
TEST_F(Conversion, ToleranceChaineEnregistreeDansLeComposant) {
    mode = {0.01, 0};
    source->AjouterSpline(cercleBezier());
    source->AjouterLigne({20, 0, 0}, {30, 0, 0});
    for (int position : {2, 16}) {
        fenetre.trackBar1 = position;
        convertir();
        ASSERT_EQ(tabEntite.size(), 2u);
        const auto& tsp = static_cast<const tSpline&>(*tabEntite[0]);
        const auto& comp = tabWeldment[0]->wldSegment;
        ASSERT_EQ(comp.size(), tsp.Chaine().elements.size()) << "position " << position;
        EXPECT_LT(comp.size(), 8u) << "moins d'éléments qu'un bi-arc par pièce";
        EXPECT_LE(tsp.Chaine().ecartMax, 0.01);
        tVct precedent{10, 0, 0};
        for (std::size_t k = 0; k < comp.size(); ++k) {
            auto* arc = dynamic_cast<engine::Arc*>(comp[k].get());
            ASSERT_NE(arc, nullptr) << "un cercle ne donne que des arcs";
            const auto p = arc->Points(); // centre, start, end
            // Each arc starts where the previous one ended and lies on the
            // circle of radius 10 to within the tolerance (plus the four-piece
            // approximation's own 2.7e-3).
            EXPECT_NEAR(p[1][0], precedent[0], 1e-9);
            EXPECT_NEAR(p[1][1], precedent[1], 1e-9);
            EXPECT_NEAR(std::hypot(p[2][0], p[2][1]), 10, 0.013);
            EXPECT_GT(arc->Sens(), 0) << "le cercle tourne dans le sens direct";
            precedent = p[2];
        }
        EXPECT_NEAR(precedent[0], 10, 1e-9);
        EXPECT_NEAR(precedent[1], 0, 1e-9);
        EXPECT_EQ(tabWeldment[1]->wldSegment.size(), 1u);
    }
    // The track bar played no part: both positions gave the same chain.
}

TEST_F(Conversion, ToleranceLongueurMinImpossibleSignaleeAvecLeNom) {
    // A bend of radius 1 cannot be followed within 0.001 by elements of 50.
    mode = {0.001, 50};
    source->AjouterSpline({1, 0, 0, 0, 1.6, 0, -3, 0, 0, 1, -0.6, 0});
    convertir();
    const auto& tsp = static_cast<const tSpline&>(*tabEntite[0]);
    ASSERT_GT(tsp.Chaine().nbCourts, 0u);
    EXPECT_EQ(tabWeldment[0]->wldSegment.size(), tsp.Chaine().elements.size())
        << "convertie quand même";
    const auto& m = fenetre.memo1;
    const auto trouve = std::find_if(m.begin(), m.end(), [](const std::string& l) {
        return l.find("La spline Spline1") != std::string::npos &&
               l.find("plus court(s) que 50") != std::string::npos;
    });
    EXPECT_NE(trouve, m.end()) << ::testing::PrintToString(m);
}

TEST_F(Conversion, SansToleranceLeNombreFixeReste) {
    // The default mode is the fixed count: two elements per bi-arc, one
    // bi-arc per mark interval, whatever the curve.
    source->AjouterSpline(cercleBezier());
    fenetre.trackBar1 = 6;
    convertir();
    EXPECT_EQ(tabWeldment[0]->wldSegment.size(), 2u * 3u * 4u);
    EXPECT_TRUE(static_cast<const tSpline&>(*tabEntite[0]).Chaine().elements.empty());
}
