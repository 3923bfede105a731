// The automation binding over the dispatch double of the stand-in engine: the
// same conversion and weldment as directly on the engine, the members with
// other names or meanings, identifiers per interface, and failures.
#include "cad/automation/Liaison.h"
#include "engine/Application.h"
#include "pipeline/Commandes.h"
#include "pipeline/fctChaine.h"
#include "pipeline/fctWeldment.h"
#include "tests/DossierTemporaire.h"
#include "tests/automation/DoubleDispatch.h"
#include "tests/pipeline/FenetreFactice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

using namespace kestrel;
using namespace kestrel::cad;
using automation::LierApplication;
using test::FaceDe;
using test::RegistreDispatch;

namespace {

// The tool's paths are UTF-8 text.
std::string Utf8(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// A stand-in session, reached directly or through the binding and the double.
struct Session {
    std::shared_ptr<engine::Application> moteur = std::make_shared<engine::Application>();
    std::shared_ptr<engine::Document> doc = moteur->NouveauDocument();
    std::shared_ptr<RegistreDispatch> registre = std::make_shared<RegistreDispatch>();
    Ref<ISldWorks> application;

    explicit Session(bool parLiaison) {
        if (parLiaison) {
            application = LierApplication(FaceDe(moteur, registre).get());
        } else {
            application = moteur;
        }
    }
    Ref<IModelDoc2> document() { return Caster<IModelDoc2>(application->ActiveDoc()); }
};

// ------------------------------------------------------------- end to end

// What a run leaves behind, in values that compare across the two engines.
struct Bilan {
    std::vector<std::string> journal;
    // Per created segment: its type and its defining points.
    std::vector<std::pair<std::int32_t, std::vector<tVct>>> geometrie;
    // Per structural member: profile, segments, direction and settings.
    std::vector<std::string> membres;
    std::vector<std::string> memo1, memo2;
    // Through the binding: the groups whose profile the double mirrored.
    std::size_t groupesEnMiroir = 0;
};

Bilan Executer(bool parLiaison, const std::filesystem::path& profil,
               std::vector<std::string>* enregistrement = nullptr,
               const std::function<void(RegistreDispatch&)>& regler = {}) {
    test::EtatPropre etat;
    test::FenetreFactice fenetre;
    fenetre.trackBar1 = 4;
    fenetre.edit4 = "Ligne1@Esquisse1";
    Session s(parLiaison);
    if (regler) {
        regler(*s.registre);
    }

    // One segment of every kind the tool knows, a text it leaves alone and the
    // construction line that orients the profiles.
    auto source = s.doc->NouvelleEsquisse();
    source->AjouterLigne({0, -10, 0}, {0, 10, 0})->SetConstructionGeometry(true);
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
    source->AjouterArc({20, 5, 0}, {15, 5, 0}, {25, 5, 0}, -1);
    source->AjouterEllipse({30, 0, 0}, {3, 0, 0}, 1);
    source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6,  -4, 0,   //
                           4, 2, 0, 0, 3, 0, 1, 0, 0, 0.5, -1, 0}); // two pieces
    source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    source->AjouterTexte("COTE é@1", {0, 0, 0});
    s.doc->Selectionner(source->Segments()[1]);
    s.moteur->moteur().ActiverJournal(true);

    swApp = s.application;
    swDoc = s.document();
    EXPECT_EQ(ConversionEsquisse(swApp, swDoc, {NbBiArcs(), {}}).issue, IssueConversion::Convertie);
    ConstructionSoudee(swDoc, Utf8(profil));

    Bilan b;
    b.journal = s.moteur->moteur().Textes();
    for (const auto& seg : s.doc->Esquisses().back()->Segments()) {
        b.geometrie.emplace_back(seg->Type(), seg->Points());
    }
    for (const auto& m : s.doc->Membres()) {
        for (const auto& g : m->groupes) {
            b.membres.push_back(
                m->Nom() + " " + m->profil + " " + engine::Formater(g.segments) + " direction " +
                engine::Formater(g.direction) + " coin " + std::to_string(g.typeTraitementCoin) +
                "/" + std::to_string(g.traitementCoin) + " axe " + std::to_string(g.axeAlignement) +
                " écarts " + engine::Formater(g.ecartDansGroupe) + " " +
                engine::Formater(g.ecartAutresGroupes) + " angle " + engine::Formater(g.angle));
        }
    }
    b.memo1 = fenetre.memo1;
    b.memo2 = fenetre.memo2;
    for (const auto& [groupe, miroir] : s.registre->miroir) {
        b.groupesEnMiroir += miroir ? 1 : 0;
    }
    if (enregistrement) {
        *enregistrement = s.registre->Membres();
    }
    LibererEtatEntites();
    return b;
}

// The CAD program's member behind each engine operation, as the binding calls
// it; members that the engine has no counterpart for map to "".
std::string OperationMoteur(const std::string& membre) {
    static const std::map<std::string, std::string> autres = {
        {"AddToDB", "SetCreationDirecte"},
        {"DisplayWhenAdded", "SetAffichageImmediat"},
        {"EnableFeatureTreeWindow", "SetFenetreArbreActive"},
        {"GetPCurveParams2", "GetSplineParams"},
        {"GetSegments", "GetPolynomialData"},
        {"SegmentCount", "GetPolynomialCount"},
        {"Order", ""},
        {"Dimension", ""},
        {"AlignmentVector", "SetSegmentDirection"},
        {"CornerTreatmentType", "SetTypeTraitementCoin"},
        {"ApplyCornerTreatment", "SetTraitementCoin"},
        {"MirrorProfile", ""}, // the engine has no mirroring
        {"AlignAxis", "SetAxeAlignement"},
        {"GapWithinGroup", "SetEcartDansGroupe"},
        {"GapForOtherGroups", "SetEcartAutresGroupes"},
        {"Angle", "SetAngle"},
        {"InsertStructuralWeldment5", "InsertStructuralWeldment4"},
    };
    auto it = autres.find(membre);
    return it == autres.end() ? membre : it->second;
}

// The engine's journal of a direct run as the binding leaves it: the corner
// treatment type, given before the treatment is switched on, is lost there
// and given again right after the switch. `perdus`: keep the lost call too
// (the double's own record, which holds every call it accepted).
std::vector<std::string> CoinRedonne(const std::vector<std::string>& journal, bool perdus) {
    std::vector<std::string> r;
    std::string type;
    for (const auto& t : journal) {
        if (t.rfind("SetTypeTraitementCoin", 0) == 0) {
            type = t;
            if (perdus) {
                r.push_back(t);
            }
            continue;
        }
        r.push_back(t);
        if (t.rfind("SetTraitementCoin", 0) == 0 && !type.empty()) {
            r.push_back(type);
            type.clear();
        }
    }
    return r;
}

// The largest distance between the points of two runs' created segments;
// infinite when their kinds or counts differ.
double EcartGeometrie(const Bilan& a, const Bilan& b) {
    if (a.geometrie.size() != b.geometrie.size()) {
        return INFINITY;
    }
    double ecart = 0;
    for (std::size_t i = 0; i < a.geometrie.size(); ++i) {
        const auto& [ta, pa] = a.geometrie[i];
        const auto& [tb, pb] = b.geometrie[i];
        if (ta != tb || pa.size() != pb.size()) {
            return INFINITY;
        }
        for (std::size_t k = 0; k < pa.size(); ++k) {
            ecart = std::max(
                ecart, std::hypot(pa[k][0] - pb[k][0], pa[k][1] - pb[k][1], pa[k][2] - pb[k][2]));
        }
    }
    return ecart;
}

struct DeboutEnBout : ::testing::Test {
    test::DossierTemporaire temporaire;
    // A name with an accent, as in a French profile library.
    std::filesystem::path profil =
        temporaire.chemin() / std::filesystem::path(u8"tube carré 40x40.SLDLFP");
    void SetUp() override { std::ofstream(profil) << "profil"; }
};

TEST_F(DeboutEnBout, MemeGeometrieEtMemesOperationsQueSurLeMoteur) {
    const Bilan direct = Executer(false, profil);
    std::vector<std::string> enregistrement;
    const Bilan liaison = Executer(true, profil, &enregistrement);

    // The run did something of every kind: lines and arcs from the spline,
    // the line and arcs, the parabola and the converted ellipse.
    std::vector<std::int32_t> types;
    for (const auto& [type, points] : direct.geometrie) {
        types.push_back(type);
    }
    for (std::int32_t t : {code::kLigne, code::kArc, code::kEllipse, code::kParabole}) {
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "type " << t;
    }
    EXPECT_EQ(direct.membres.size(), 6u) << "un membre par entité convertie";

    EXPECT_EQ(liaison.geometrie, direct.geometrie) << "valeurs transmises sans changement";
    EXPECT_EQ(liaison.membres, direct.membres);
    EXPECT_EQ(liaison.memo1, direct.memo1);
    EXPECT_EQ(liaison.memo2, direct.memo2);
    EXPECT_EQ(liaison.journal, CoinRedonne(direct.journal, false))
        << "mêmes opérations, mêmes arguments, même ordre, le type de coin redonné";
    EXPECT_EQ(liaison.groupesEnMiroir, 0u) << "aucun profil en miroir";

    // The double's record, in the engine's vocabulary, is the engine's journal.
    std::vector<std::string> traduit;
    for (const auto& m : enregistrement) {
        if (auto op = OperationMoteur(m); !op.empty()) {
            traduit.push_back(op);
        }
    }
    std::vector<std::string> operations;
    for (const auto& t : CoinRedonne(direct.journal, true)) {
        operations.push_back(t.substr(0, t.find('(')));
    }
    EXPECT_EQ(traduit, operations);
    for (const char* reel : {"AddToDB", "DisplayWhenAdded", "EnableFeatureTreeWindow",
                             "InsertStructuralWeldment5", "GetPCurveParams2", "GetSegments"}) {
        EXPECT_NE(std::find(enregistrement.begin(), enregistrement.end(), reel),
                  enregistrement.end())
            << reel;
    }
}

TEST_F(DeboutEnBout, ListesEnTableauDeVariants) {
    const Bilan direct = Executer(false, profil);
    const Bilan liaison =
        Executer(true, profil, nullptr, [](RegistreDispatch& r) { r.listesEnVariants = true; });
    EXPECT_EQ(liaison.geometrie, direct.geometrie);
    EXPECT_EQ(liaison.journal, CoinRedonne(direct.journal, false));
}

// Every sketch on a plane tilted about two axes and off the origin, with the
// spline data in the sketch's space or in the model's: the same arcs, in the
// sketch's space, as on the engine (where everything is sketch space).
TEST_F(DeboutEnBout, PlanDEsquisseInclineEtDecale) {
    const Bilan direct = Executer(false, profil);
    const double c = std::cos(0.6), s = std::sin(0.6), c2 = std::cos(1.1), s2 = std::sin(1.1);
    // x axis turned about z, then both axes turned about the new x axis.
    const std::array<double, 12> plan = {c,      s,       0,  -s * c2, c * c2, s2,
                                         s * s2, -c * s2, c2, 12.5,    -40,    7.25};
    for (bool modele : {false, true}) {
        const Bilan liaison = Executer(true, profil, nullptr, [&](RegistreDispatch& r) {
            r.planEsquisse = plan;
            r.courbesEnEspaceModele = modele;
        });
        EXPECT_LE(EcartGeometrie(liaison, direct), 1e-9)
            << (modele ? "données dans l'espace du modèle" : "données dans l'espace de l'esquisse");
        EXPECT_EQ(liaison.memo1, direct.memo1);
    }
}

// ------------------------------------------------- members one by one

struct Liaison : ::testing::Test {
    test::EtatPropre etat;
    Session s{true};
    std::shared_ptr<engine::Esquisse> esquisse = s.doc->NouvelleEsquisse("Esquisse élévation");
    Ref<IModelDoc2> doc = s.document();

    std::vector<std::string> enregistre() const { return s.registre->Textes(); }
    // The engine object behind an object of the binding.
    template <class T> T* moteurDe(const Objet& o) const {
        return dynamic_cast<T*>(test::ObjetDe(automation::DispatchDe(o)).get());
    }
    // The sketch's segments, reached through the binding.
    Tableau segments() {
        EXPECT_TRUE(doc->Extension()->SelectByID2(esquisse->Nom(), "SKETCH", 0, 0, 0, false, 0,
                                                  nullptr, 0));
        auto f = Caster<IFeature>(doc->SelectionManager()->GetSelectedObject6(1, 0));
        return Caster<ISketch>(f->GetSpecificFeature2())->GetSketchSegments();
    }
};

TEST_F(Liaison, TextesAccentuesEtArobase) {
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(doc->Extension()->SelectByID2("Ligne1@Esquisse élévation", "EXTSKETCHSEGMENT", 0, 0,
                                              0, false, 0, nullptr, 0));
    EXPECT_EQ(enregistre().back(), "SelectByID2(\"Ligne1@Esquisse élévation\", "
                                   "\"EXTSKETCHSEGMENT\", 0, 0, 0, False, 0, <aucun>, 0)");
    auto seg = Caster<ISketchSegment>(doc->SelectionManager()->GetSelectedObject6(1, 0));
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->GetName(), "Ligne1");
    EXPECT_EQ(Caster<IFeature>(seg->GetSketch())->Name(), "Esquisse élévation");
}

TEST_F(Liaison, BooleensUnEtMoinsUn) {
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto seg = Caster<ISketchSegment>(segments().at(0));
    // Select4 answers 1, as the CAD program's methods do; properties -1.
    EXPECT_TRUE(seg->Select4(false, nullptr));
    EXPECT_EQ(s.doc->Selection().size(), 1u);
    s.application->SetVisible(true);
    EXPECT_TRUE(s.application->Visible());
    s.application->SetVisible(false);
    EXPECT_FALSE(s.application->Visible());
    seg->SetConstructionGeometry(true);
    EXPECT_TRUE(seg->ConstructionGeometry());
    auto sm = doc->SketchManager();
    sm->SetCreationDirecte(true);
    sm->SetAffichageImmediat(false);
    EXPECT_TRUE(s.doc->creationDirecte);
    EXPECT_FALSE(s.doc->affichageImmediat);
    EXPECT_TRUE(sm->CreationDirecte());
    EXPECT_FALSE(sm->AffichageImmediat());
}

TEST_F(Liaison, ObjetsNulsEtVidesDonnentDesReferencesVides) {
    auto sm = doc->SketchManager();
    EXPECT_FALSE(sm->ActiveSketch()) << "aucune esquisse en édition";
    EXPECT_FALSE(sm->CreateLine(0, 0, 0, 1, 0, 0)) << "création hors édition : objet nul";
    EXPECT_FALSE(doc->SelectionManager()->GetSelectedObject6(1, 0)) << "rien de sélectionné";
    esquisse->AjouterTexte("T", {0, 0, 0});
    auto texte = Caster<ISketchSegment>(segments().at(0));
    EXPECT_EQ(texte->GetType(), code::kTexte);
    EXPECT_FALSE(doc->SelectionManager()->GetSelectedObject6(2, -1));
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto ligne = Caster<ISketchSegment>(segments().at(1));
    EXPECT_FALSE(ligne->GetCurve()->GetSplineParams()) << "une droite n'a pas de données de spline";
}

TEST_F(Liaison, EsquisseVideSousSesDeuxFormes) {
    for (bool vide : {false, true}) {
        s.registre->listeVideCommeVide = vide;
        EXPECT_TRUE(segments().empty()) << (vide ? "VT_EMPTY" : "tableau sans élément");
    }
}

TEST_F(Liaison, SensDeLArcEnEntierCourt) {
    auto sm = doc->SketchManager();
    sm->InsertSketch(true);
    auto arc = sm->CreateArc(0, 0, 0, 1, 0, 0, 0, 1, 0, -1);
    ASSERT_TRUE(arc);
    auto* moteurArc = moteurDe<engine::Arc>(arc);
    ASSERT_NE(moteurArc, nullptr);
    EXPECT_EQ(moteurArc->Sens(), -1);
    EXPECT_EQ(Caster<ISketchArc>(arc)->GetRotationDir(), -1);
}

TEST_F(Liaison, EllipseEtTexteLusParLaLiaison) {
    // What the preview reads of an elliptical arc and of a text: the same
    // points through the binding as in the engine.
    auto ellipse = esquisse->AjouterEllipse({1, 2, 0}, {3, 4, 0}, 2, 0.5, 2.5);
    esquisse->AjouterTexte("COTE", {7, -8, 0.25});
    const Tableau lus = segments();
    ASSERT_EQ(lus.size(), 2u);
    const auto position = [](const Ref<ISketchPoint>& p) { return tVct{p->X(), p->Y(), p->Z()}; };
    const auto e = Caster<ISketchEllipse>(lus[0]);
    ASSERT_TRUE(e);
    const auto points = ellipse->Points(); // centre, start, end
    EXPECT_EQ(position(e->GetCenterPoint2()), points[0]);
    EXPECT_EQ(position(e->GetStartPoint2()), points[1]);
    EXPECT_EQ(position(e->GetEndPoint2()), points[2]);
    EXPECT_EQ(position(e->GetMajorPoint2()), (tVct{4, 6, 0}));
    const auto mineur = position(e->GetMinorPoint2());
    // The minor semi-axis: the major one turned a quarter counter-clockwise,
    // of length 2.
    EXPECT_NEAR(mineur[0], 1 - 4 * 2 / 5.0, 1e-12);
    EXPECT_NEAR(mineur[1], 2 + 3 * 2 / 5.0, 1e-12);
    EXPECT_EQ(Caster<ISketchText>(lus[1])->GetCoordinates(), (std::vector<double>{7, -8, 0.25}));
}

TEST_F(Liaison, OuvertureEchoueeRendLesCodesParReference) {
    s.moteur->SetSortieErreurs(nullptr);
    std::int32_t erreurs = -5, avertissements = -5;
    EXPECT_FALSE(s.application->OpenDoc6("C:\\absent\\pièce é.SLDPRT", code::kDocPiece,
                                         code::kOuvertureSilencieuse, "", erreurs, avertissements));
    EXPECT_EQ(erreurs, 2) << "fichier introuvable";
    EXPECT_EQ(avertissements, 0);
    s.moteur->PreparerDocument("C:\\pièces\\support.SLDPRT");
    auto ouvert = s.application->OpenDoc6("C:\\pièces\\support.SLDPRT", code::kDocPiece,
                                          code::kOuvertureSilencieuse, "", erreurs, avertissements);
    ASSERT_TRUE(ouvert);
    EXPECT_EQ(erreurs, 0);
    EXPECT_EQ(moteurDe<engine::Document>(ouvert)->Chemin(), "C:\\pièces\\support.SLDPRT");
}

TEST_F(Liaison, ReglagesDuGroupeTraduits) {
    auto direction = esquisse->AjouterLigne({0, 0, 0}, {0, 1, 0});
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    esquisse->AjouterArc({1, 1, 0}, {1, 0, 0}, {2, 1, 0}, 1);
    auto fm = doc->FeatureManager();
    auto groupe = fm->CreateStructuralMemberGroup();
    auto* g = moteurDe<engine::GroupeMembres>(groupe);
    ASSERT_NE(g, nullptr);

    // The corner treatment type, in the tool's codes and the CAD program's,
    // ends in force whichever of the two settings comes first: the double
    // drops a type given while the treatment is off, as the documentation
    // says the program does.
    struct Cas {
        std::int32_t nous, cao;
    };
    for (bool typeDAbord : {true, false}) {
        for (const Cas& c : {Cas{1, 4}, Cas{2, 1}, Cas{3, 2}}) {
            auto neuf = fm->CreateStructuralMemberGroup();
            auto* n = moteurDe<engine::GroupeMembres>(neuf);
            s.registre->appels.clear();
            if (typeDAbord) {
                neuf->SetTypeTraitementCoin(c.nous);
                neuf->SetTraitementCoin(true);
            } else {
                neuf->SetTraitementCoin(true);
                neuf->SetTypeTraitementCoin(c.nous);
            }
            EXPECT_EQ(n->typeTraitementCoin, c.nous) << "type " << c.nous;
            EXPECT_TRUE(n->traitementCoin);
            const std::string type = "CornerTreatmentType(" + std::to_string(c.cao) + ")";
            const std::vector<std::string> attendu =
                typeDAbord ? std::vector<std::string>{type, "ApplyCornerTreatment(True)", type}
                           : std::vector<std::string>{"ApplyCornerTreatment(True)", type};
            EXPECT_EQ(enregistre(), attendu);
        }
    }
    EXPECT_THROW(groupe->SetTypeTraitementCoin(0), ErreurCom);

    // The axis is the one laid along the direction; the profile is never
    // mirrored.
    s.registre->appels.clear();
    groupe->SetAxeAlignement(2);
    EXPECT_EQ(g->axeAlignement, 2);
    groupe->SetAxeAlignement(1);
    EXPECT_EQ(g->axeAlignement, 1);
    groupe->SetAxeAlignement(0);
    EXPECT_EQ(g->axeAlignement, 1) << "0 laisse l'axe du programme";
    EXPECT_FALSE(s.registre->miroir.at(g));
    EXPECT_EQ(enregistre(), (std::vector<std::string>{"MirrorProfile(False)", "AlignAxis(2)",
                                                      "MirrorProfile(False)", "AlignAxis(1)",
                                                      "MirrorProfile(False)"}));
    EXPECT_THROW(groupe->SetAxeAlignement(3), ErreurCom);

    s.registre->appels.clear();
    groupe->SetEcartDansGroupe(0.002);
    groupe->SetEcartAutresGroupes(0.0015);
    groupe->SetAngle(0.5);
    EXPECT_EQ(enregistre(), (std::vector<std::string>{"GapWithinGroup(0.002)",
                                                      "GapForOtherGroups(0.0015)", "Angle(0.5)"}))
        << "mètres et radians passent tels quels";
    EXPECT_EQ(g->ecartDansGroupe, 0.002);

    // Segments both ways: the empty list, one, several.
    const Tableau segs = segments();
    ASSERT_EQ(segs.size(), 3u);
    for (const Tableau& t : {Tableau{}, Tableau{segs[1]}, segs}) {
        groupe->SetSegments(t);
        ASSERT_EQ(g->segments.size(), t.size());
        const Tableau relus = groupe->Segments();
        ASSERT_EQ(relus.size(), t.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(g->segments[i], test::ObjetDe(automation::DispatchDe(t[i])));
            EXPECT_EQ(automation::DispatchDe(relus[i]) != nullptr, true);
            EXPECT_EQ(Caster<ISketchSegment>(relus[i])->GetName(),
                      Caster<ISketchSegment>(t[i])->GetName());
        }
    }

    // The direction: the double takes it by value only; the binding finds
    // that out once and remembers it for the next groups.
    s.registre->appels.clear();
    groupe->SetSegmentDirection(segs[0]);
    EXPECT_EQ(g->direction, Objet(direction));
    auto autre = fm->CreateStructuralMemberGroup();
    autre->SetSegmentDirection(nullptr);
    EXPECT_EQ(moteurDe<engine::GroupeMembres>(autre)->direction, nullptr);
    EXPECT_EQ(enregistre(),
              (std::vector<std::string>{"AlignmentVector(Ligne1)", "CreateStructuralMemberGroup()",
                                        "AlignmentVector(<aucun>)"}));
}

TEST_F(Liaison, MembreStructurelParLaCinquiemeForme) {
    test::DossierTemporaire temporaire;
    const auto chemin = temporaire.chemin() / std::filesystem::path(u8"profil é.SLDLFP");
    std::ofstream(chemin) << "profil";
    const std::string profil = Utf8(chemin);
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto fm = doc->FeatureManager();
    auto groupe = fm->CreateStructuralMemberGroup();
    groupe->SetSegments(segments());
    auto f = fm->InsertStructuralWeldment4(profil, 1, true, Tableau{groupe});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Name(), "Membre structurel1");
    const auto textes = enregistre();
    EXPECT_NE(std::find(textes.begin(), textes.end(),
                        "InsertStructuralWeldment5(\"" + profil + "\", 1, True, [<objet>], \"\")"),
              textes.end());
    // No group with segments: nothing built, an empty reference.
    auto vide = fm->CreateStructuralMemberGroup();
    EXPECT_FALSE(fm->InsertStructuralWeldment4(profil, 1, true, Tableau{vide}));
}

TEST_F(Liaison, IdentifiantsParInterfaceEtParConnexion) {
    esquisse->AjouterLigne({1, 2, 3}, {4, 5, 6});
    esquisse->AjouterArc({0, 0, 0}, {7, 0, 0}, {0, 7, 0}, 1);
    esquisse->AjouterLigne({8, 0, 0}, {9, 0, 0});
    const Tableau segs = segments();
    const std::size_t avant = s.registre->resolutions;
    EXPECT_EQ(Caster<ISketchLine>(segs[0])->GetStartPoint2()->X(), 1);
    EXPECT_EQ(s.registre->resolutions - avant, 2u) << "GetStartPoint2 et X";
    // The same name on another interface has another identifier.
    EXPECT_EQ(Caster<ISketchArc>(segs[1])->GetStartPoint2()->X(), 7);
    EXPECT_EQ(s.registre->resolutions - avant, 3u);
    // Known names on another object of the same interface: no new look-up.
    EXPECT_EQ(Caster<ISketchLine>(segs[2])->GetEndPoint2()->X(), 9);
    EXPECT_EQ(Caster<ISketchLine>(segs[2])->GetStartPoint2()->X(), 8);
    EXPECT_EQ(s.registre->resolutions - avant, 4u) << "seul GetEndPoint2 est nouveau";

    // A member of an interface the object does not offer.
    try {
        Caster<ISketchArc>(segs[0])->GetCenterPoint2();
        ADD_FAILURE() << "un segment droit n'a pas de centre";
    } catch (const ErreurInterface& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Interface non prise en charge : ISketchArc (l'objet ne connaît pas "
                  "GetCenterPoint2)");
    }

    // A new connection learns its identifiers afresh: another release may
    // number its members otherwise.
    auto autre = LierApplication(FaceDe(s.moteur, s.registre).get());
    const std::size_t avantAutre = s.registre->resolutions;
    autre->FrameLeft();
    s.application->FrameLeft();
    EXPECT_EQ(s.registre->resolutions - avantAutre, 2u);
    autre->FrameLeft();
    s.application->FrameLeft();
    EXPECT_EQ(s.registre->resolutions - avantAutre, 2u);
}

// Two kinds of segment number the same members otherwise: identifiers are
// learnt per kind of object (its type's GUID), or per object when the object
// describes no type; never per interface name.
TEST_F(Liaison, IdentifiantsParGenreDObjet) {
    esquisse->AjouterLigne({1, 2, 3}, {4, 5, 6});
    esquisse->AjouterArc({0, 0, 0}, {7, 0, 0}, {0, 7, 0}, 1);
    esquisse->AjouterLigne({8, 0, 0}, {9, 0, 0});
    s.registre->identifiantsParGenre = true;
    struct Attendu {
        std::int32_t type;
        double x;
    };
    const std::vector<Attendu> attendus = {{code::kLigne, 1}, {code::kArc, 7}, {code::kLigne, 8}};
    for (bool infoDeType : {true, false}) {
        s.registre->infoDeType = infoDeType;
        // A connection of its own: nothing learnt yet.
        auto application = LierApplication(FaceDe(s.moteur, s.registre).get());
        auto d = Caster<IModelDoc2>(application->ActiveDoc());
        ASSERT_TRUE(
            d->Extension()->SelectByID2(esquisse->Nom(), "SKETCH", 0, 0, 0, false, 0, nullptr, 0));
        auto f = Caster<IFeature>(d->SelectionManager()->GetSelectedObject6(1, 0));
        const Tableau segs = Caster<ISketch>(f->GetSpecificFeature2())->GetSketchSegments();
        ASSERT_EQ(segs.size(), attendus.size());
        std::vector<std::size_t> resolutions;
        for (std::size_t i = 0; i < segs.size(); ++i) {
            const std::size_t avant = s.registre->resolutions;
            auto seg = Caster<ISketchSegment>(segs[i]);
            EXPECT_EQ(seg->GetType(), attendus[i].type) << "segment " << i;
            const auto debut = attendus[i].type == code::kArc
                                   ? Caster<ISketchArc>(segs[i])->GetStartPoint2()
                                   : Caster<ISketchLine>(segs[i])->GetStartPoint2();
            EXPECT_EQ(debut->X(), attendus[i].x) << "segment " << i;
            resolutions.push_back(s.registre->resolutions - avant);
        }
        // GetType, GetStartPoint2 and the point's X: learnt again by a new
        // kind of object, and by every object that describes no type.
        const std::vector<std::size_t> attenduesResolutions =
            infoDeType ? std::vector<std::size_t>{3, 2, 0} : std::vector<std::size_t>{3, 3, 3};
        EXPECT_EQ(resolutions, attenduesResolutions) << (infoDeType ? "par type" : "par objet");
    }
}

// A busy server rejects calls: each is tried again, the window kept alive
// between tries, for 30 s from the first try, then reported in French. The
// clock is the test's: each wait moves it on by what was asked.
TEST_F(Liaison, ServeurOccupeAttenduDansUneLimite) {
    using namespace std::chrono_literals;
    std::chrono::milliseconds temps{0};
    std::vector<std::chrono::milliseconds> attentes;
    automation::Patience p;
    p.horloge = [&] { return temps; };
    p.attendre = [&](std::chrono::milliseconds d) {
        attentes.push_back(d);
        temps += d;
    };
    ASSERT_EQ(p.limite, 30s);
    ASSERT_EQ(p.pas, 250ms);
    const auto ancienne = automation::DefinirPatience(p);
    s.moteur->SetFrameLeft(600);

    struct Cas {
        int refus;
        HRESULT code;
        bool repond;
    };
    // 120 waits of 250 ms fill the 30 s: the 121st try is the last.
    for (const Cas& c :
         {Cas{0, RPC_E_CALL_REJECTED, true}, Cas{1, RPC_E_SERVERCALL_RETRYLATER, true},
          Cas{7, RPC_E_CALL_REJECTED, true}, Cas{120, RPC_E_CALL_REJECTED, true},
          Cas{121, RPC_E_SERVERCALL_RETRYLATER, false}, Cas{5000, RPC_E_CALL_REJECTED, false}}) {
        temps = 0ms;
        attentes.clear();
        s.registre->essais.clear();
        s.registre->refus["FrameLeft"] = {c.refus, c.code};
        try {
            EXPECT_EQ(s.application->FrameLeft(), 600);
            EXPECT_TRUE(c.repond) << c.refus << " refus";
            EXPECT_EQ(s.registre->essais["FrameLeft"], c.refus + 1);
            EXPECT_EQ(attentes.size(), static_cast<std::size_t>(c.refus));
        } catch (const ErreurCom& e) {
            EXPECT_FALSE(c.repond) << c.refus << " refus : " << e.what();
            EXPECT_EQ(s.registre->essais["FrameLeft"], 121);
            EXPECT_EQ(temps, 30s);
            EXPECT_EQ(e.code(), static_cast<std::uint32_t>(c.code));
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(c.code));
            EXPECT_EQ(std::string(e.what()),
                      std::string("Appel de ISldWorks.FrameLeft impossible : "
                                  "SolidWorks est resté occupé pendant 30 s "
                                  "et a refusé l'appel (erreur ") +
                          code + ")");
        }
    }
    // A put and a method wait the same way.
    s.registre->refus["FrameTop"] = {3, RPC_E_CALL_REJECTED};
    s.application->SetFrameTop(150);
    EXPECT_EQ(s.moteur->FrameTop(), 150);
    s.registre->refus["ClearSelection2"] = {2, RPC_E_SERVERCALL_RETRYLATER};
    EXPECT_NO_THROW(doc->ClearSelection2(true));
    automation::DefinirPatience(ancienne);
}

// Out of process, COM asks the thread's message filter: the tool's is
// registered with COM itself and answers within the same bound.
TEST(FiltreDeMessages, EnregistreEtBorne) {
    automation::InitialiserCom();
    IMessageFilter* actuel = nullptr;
    ASSERT_EQ(CoRegisterMessageFilter(nullptr, &actuel), S_OK);
    ASSERT_NE(actuel, nullptr) << "aucun filtre enregistré";
    struct Cas {
        DWORD ecoule, genre, delai;
    };
    for (const Cas& c :
         {Cas{0, SERVERCALL_RETRYLATER, 250}, Cas{12000, SERVERCALL_REJECTED, 250},
          Cas{29900, SERVERCALL_RETRYLATER, 100}, Cas{30000, SERVERCALL_RETRYLATER, 0xFFFFFFFF},
          Cas{45000, SERVERCALL_REJECTED, 0xFFFFFFFF}}) {
        EXPECT_EQ(actuel->RetryRejectedCall(nullptr, c.ecoule, c.genre), c.delai)
            << c.ecoule << " ms";
        EXPECT_EQ(automation::DelaiNouvelEssai(c.ecoule, c.genre), c.delai);
    }
    EXPECT_EQ(actuel->HandleInComingCall(0, nullptr, 0, nullptr),
              static_cast<DWORD>(SERVERCALL_ISHANDLED));
    IMessageFilter* retire = nullptr;
    CoRegisterMessageFilter(actuel, &retire);
    if (retire) {
        retire->Release();
    }
    actuel->Release();
}

TEST_F(Liaison, DonneesDeSplineCompleteesOuRefusees) {
    const std::vector<double> quadratique = {0, 0, 0, 2, 1,  0, -1,  3, 0, 0, 0, 0,
                                             1, 4, 0, 0, -2, 0, 0.5, 0, 0, 0, 0, 0};
    esquisse->AjouterSpline(quadratique);
    auto seg = Caster<ISketchSegment>(segments().at(0));
    auto donnees = [&] { return Caster<ISplineParamData>(seg->GetCurve()->GetSplineParams()); };

    struct Cas {
        std::int32_t ordre, dimension;
    };
    // Quadratic pieces in the plane, as the CAD program may give them: the
    // missing terms are zeros, exactly.
    for (const Cas& c : {Cas{4, 3}, Cas{3, 3}, Cas{4, 2}, Cas{3, 2}}) {
        s.registre->ordreSpline = c.ordre;
        s.registre->dimensionSpline = c.dimension;
        std::vector<double> lues;
        EXPECT_TRUE(donnees()->GetPolynomialData(lues));
        EXPECT_EQ(lues, quadratique) << "ordre " << c.ordre << " dimension " << c.dimension;
        EXPECT_EQ(donnees()->GetPolynomialCount(), 2);
    }
    // A higher order, whose extra term is zero: approximated by cubic pieces,
    // which here give back the quadratic pieces to the rounding.
    s.registre->ordreSpline = 5;
    s.registre->dimensionSpline = 3;
    {
        std::vector<double> lues;
        EXPECT_TRUE(donnees()->GetPolynomialData(lues));
        ASSERT_EQ(lues.size(), quadratique.size());
        for (std::size_t i = 0; i < lues.size(); ++i) {
            EXPECT_NEAR(lues[i], quadratique[i], 1e-12) << "valeur " << i;
        }
        EXPECT_EQ(donnees()->GetPolynomialCount(), 2);
    }
    // Rational data: a quarter of the unit circle, homogeneous (x, y, z, w)
    // coefficients in the power basis, constant term first.
    const double w = std::sqrt(0.5);
    s.registre->ordreSpline = 3;
    s.registre->dimensionSpline = 4;
    s.registre->segmentsBruts = std::vector<double>{
        1, 0, 0, 1, 2 * (w - 1), 2 * w, 0, 2 * (w - 1), 1 - 2 * w, 1 - 2 * w, 0, 2 - 2 * w};
    {
        std::vector<double> lues;
        EXPECT_TRUE(donnees()->GetPolynomialData(lues));
        ASSERT_EQ(lues.size() % 12, 0u);
        EXPECT_EQ(donnees()->GetPolynomialCount(), static_cast<std::int32_t>(lues.size() / 12));
        for (std::size_t p = 0; p < lues.size(); p += 12) {
            for (double t : {0.0, 0.3, 0.5, 1.0}) {
                const double x = lues[p] + t * (lues[p + 3] + t * (lues[p + 6] + t * lues[p + 9]));
                const double y =
                    lues[p + 1] + t * (lues[p + 4] + t * (lues[p + 7] + t * lues[p + 10]));
                EXPECT_NEAR(std::hypot(x, y), 1, 2e-7) << "pièce " << p / 12 << " t " << t;
            }
        }
    }
    // Weights that are not positive, and values that do not fill the pieces.
    for (const auto& bruts :
         {std::vector<double>{1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0}, std::vector<double>(11, 1.0)}) {
        s.registre->segmentsBruts = bruts;
        std::vector<double> lues;
        try {
            donnees()->GetPolynomialData(lues);
            ADD_FAILURE() << bruts.size() << " valeurs acceptées";
        } catch (const ErreurAutomation& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Données de spline illisibles (ordre 3, "
                                                  "dimension 4, " +
                                                      std::to_string(bruts.size()) + " valeurs) : ",
                                                  0),
                      0u)
                << e.what();
        }
    }
    s.registre->segmentsBruts.reset();
    s.registre->ordreSpline = 4;
    s.registre->dimensionSpline = 3;
    s.registre->segmentsRefuses = true;
    std::vector<double> lues{1, 2, 3};
    EXPECT_FALSE(donnees()->GetPolynomialData(lues));
    EXPECT_TRUE(lues.empty());
}

TEST_F(Liaison, EchecsDuProgrammeDeCao) {
    using P = RegistreDispatch::Panne;
    // automation: ErreurAutomation expected, else ErreurCom.
    auto verifier = [&](P genre, const std::string& description, HRESULT code, bool automation,
                        const std::string& texte) {
        s.registre->pannes["FrameLeft"] = RegistreDispatch::PanneArmee{genre, description, code};
        try {
            s.application->SetFrameLeft(600);
            ADD_FAILURE() << texte;
        } catch (const ErreurAutomation& e) {
            EXPECT_TRUE(automation) << e.what();
            EXPECT_EQ(std::string(e.what()), texte);
        } catch (const ErreurCom& e) {
            EXPECT_FALSE(automation) << e.what();
            EXPECT_EQ(std::string(e.what()), texte);
            EXPECT_EQ(e.code(), static_cast<std::uint32_t>(code));
        }
    };
    const std::string sansRaison =
        "SolidWorks a refusé ISldWorks.FrameLeft sans en donner la raison (code 0x80004005)";
    verifier(P::Description, "Fenêtre indisponible @ démarrage", E_FAIL, true,
             "Fenêtre indisponible @ démarrage");
    verifier(P::SansDescription, "", E_FAIL, true, sansRaison);
    verifier(P::DiffereeValide, "", E_FAIL, true, "Description différée du double");
    verifier(P::DiffereeTronquee, "", E_FAIL, true, sansRaison);
    verifier(P::Code, "", static_cast<HRESULT>(0x80010108), false,
             "Appel de ISldWorks.FrameLeft impossible : l'objet n'est plus relié à SolidWorks "
             "(programme fermé ?) (erreur 0x80010108)");
    s.registre->pannes.clear();

    // The engine's own failure, raised inside a call, reaches the caller with
    // its text.
    s.moteur->moteur().InjecterPanne("InsertSketch", 1, "Esquisse verrouillée : « Esquisse1 »");
    try {
        doc->SketchManager()->InsertSketch(true);
        ADD_FAILURE();
    } catch (const ErreurAutomation& e) {
        EXPECT_EQ(std::string(e.what()), "Esquisse verrouillée : « Esquisse1 »");
    }
}

TEST_F(Liaison, ObjetEtrangerRefuse) {
    auto etranger = std::make_shared<engine::GroupeMembres>(nullptr);
    EXPECT_THROW(automation::DispatchDe(etranger), ErreurInterface);
    auto groupe = doc->FeatureManager()->CreateStructuralMemberGroup();
    EXPECT_THROW(groupe->SetSegments(Tableau{etranger}), ErreurInterface);
}

// ------------------------------------------------- creation by identifier

TEST(CreationObjet, IdentifiantInconnuNomme) {
    try {
        CreerObjet("SldWorks.application.29");
        ADD_FAILURE() << "aucun programme de CAO n'est installé ici";
    } catch (const ErreurCom& e) {
        EXPECT_EQ(e.code(), codeCom::kIdentifiantInconnu);
        EXPECT_EQ(std::string(e.what()),
                  "Chaîne de classe non valide : \"SldWorks.application.29\" (aucun serveur "
                  "d'automation enregistré sous ce nom)");
    }
}

// An identifier whose class is not registered: the second usual failure.
TEST(CreationObjet, ClasseNonEnregistree) {
    // Registered for this test only, in the test prefix's registry.
    struct Cle {
        Cle() {
            const wchar_t* clsid = L"{7A0C8E51-2B6F-4C1D-9E3A-5F4B6D7C8E90}";
            ok = RegSetKeyValueW(
                     HKEY_CLASSES_ROOT, L"Kestrel.EssaiSansClasse\\CLSID", nullptr, REG_SZ, clsid,
                     static_cast<DWORD>((wcslen(clsid) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        }
        ~Cle() { RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Kestrel.EssaiSansClasse"); }
        bool ok;
    } cle;
    ASSERT_TRUE(cle.ok);
    try {
        CreerObjet("Kestrel.EssaiSansClasse");
        ADD_FAILURE();
    } catch (const ErreurCom& e) {
        EXPECT_EQ(e.code(), codeCom::kClasseNonEnregistree);
        EXPECT_EQ(std::string(e.what()),
                  "Classe non enregistrée : le serveur d'automation \"Kestrel.EssaiSansClasse\" "
                  "n'est pas installé sur cet ordinateur");
    }
}

TEST(CreationObjet, ServeurDansLeProcessusPrioritaire) {
    auto moteur = std::make_shared<engine::Application>();
    engine::EnregistrerServeurs(moteur);
    EXPECT_EQ(CreerObjet("SldWorks.application.29"), Objet(moteur));
    engine::RetirerServeurs();
}

} // namespace
