/*
 * Checks ConstructionSoudee, which turns each component of tabWeldment into a structural member:
 * it selects the segments, creates a group, gives it its segments, direction and settings, then
 * inserts the member with the profile file. Tests that need components draw in source and call
 * convertir() first, since that fills tabWeldment; some then alter the table to make holes or
 * empty components. The outcome is read from the document's members, the window's fields, the
 * engine's journal and the returned tBilanSoudure.
 */
#include "pipeline/fctWeldment.h"
#include "tests/DossierTemporaire.h"
#include "tests/pipeline/Atelier.h"

#include <filesystem>
#include <fstream>

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::test::AtelierCao;

namespace {

// Gives each test a profile file that exists and a direction line that can be found by name, the
// two things ConstructionSoudee looks up besides the components.
struct Soudure : AtelierCao {
    test::DossierTemporaire temporaire;
    // Built from temporaire, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::filesystem::path profil = temporaire / "tube_40x40.SLDLFP";
    Soudure() {
        std::ofstream(profil) << "profil";
        // Drawn before the lines the tests add, so that it bears the name Ligne1 that edit4 asks
        // for below.
        direction = source->AjouterLigne({0, -10, 0}, {0, 10, 0});
        // Construction geometry stays out of the conversion: TroisComposants draws three more
        // entities and gets three components, not four.
        direction->SetConstructionGeometry(true);
        fenetre.edit4 = "Ligne1@Esquisse1";
    }
    std::shared_ptr<engine::Ligne> direction;
};

} // namespace

TEST_F(Soudure, TroisComposants) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
    source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
    // Position 4 gives two bi-arcs of two elements each, hence the four segments expected in the
    // third member.
    fenetre.trackBar1 = 4;
    convertir();
    ASSERT_EQ(tabWeldment.size(), 3u);
    // Drops what came before the construction, so that the values compared below are its own.
    fenetre.progression.clear();
    journal();
    ConstructionSoudee(doc, profil.string());
    const auto membres = doc->Membres();
    ASSERT_EQ(membres.size(), 3u);
    EXPECT_EQ(fenetre.memo2, (std::vector<std::string>{"    - Elément 0 : Membre structurel1",
                                                       "    - Elément 1 : Membre structurel2",
                                                       "    - Elément 2 : Membre structurel3"}));
    // The percentage is taken over the last index, 2: components 0, 1 and 2 give 0, 50 and 100.
    // The label counts from 0 in the same way and ends on 2 / 2.
    EXPECT_EQ(fenetre.progression, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(fenetre.label4.back(), " Elémént soudé n° 2 / 2");
    // The direction is selected anew for each component, because the selection is cleared between
    // the steps of each one.
    EXPECT_EQ(moteur().Compter("SelectByID2"), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& g = membres[i]->groupes.at(0);
        EXPECT_EQ(g.segments,
                  Tableau(tabWeldment[i]->wldSegment.begin(), tabWeldment[i]->wldSegment.end()));
        EXPECT_EQ(g.direction, Objet(direction)) << "chaque groupe reçoit le segment de direction";
        EXPECT_EQ(g.typeTraitementCoin, 2);
        EXPECT_TRUE(g.traitementCoin);
        EXPECT_EQ(g.axeAlignement, 1);
        EXPECT_EQ(g.ecartDansGroupe, 0.0);
        EXPECT_EQ(membres[i]->profil, profil.string());
    }
    EXPECT_EQ(membres[2]->groupes[0].segments.size(), 4u);
    EXPECT_TRUE(doc->Selection().empty()) << "la sélection est vide à la fin";
}

TEST_F(Soudure, OrdreDeSelectionEtContenuDuGroupe) {
    source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
    fenetre.trackBar1 = 3; // one bi-arc: s1, s2
    convertir();
    journal();
    ConstructionSoudee(doc, profil.string());
    const auto& w = tabWeldment[0]->wldSegment;
    auto nom = [](const Ref<ISketchSegment>& s) {
        return dynamic_cast<engine::SegmentBase&>(*s).Nom();
    };
    // The segments are selected from the last to the first, but the group receives them in the
    // component's own order: w[1] is selected before w[0], and the array is still [w[0], w[1]].
    EXPECT_EQ(appels({"Select4", "Segments"}),
              (std::vector<std::string>{"Select4(\"" + nom(w[1]) + "\", True, <aucun>)",
                                        "Select4(\"" + nom(w[0]) + "\", True, <aucun>)",
                                        "Segments([" + nom(w[0]) + ", " + nom(w[1]) + "])"}));
    EXPECT_EQ(fenetre.progression.back(), 100) << "un seul composant";
}

TEST_F(Soudure, ProfilIntrouvableOuDossier) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    convertir();
    // A folder is no profile file: the window's default profile path is one.
    for (const std::string& chemin :
         {std::string("/nulle/part/profil.SLDLFP"), temporaire.chemin().string() + "/"}) {
        // The box list and the journal would otherwise still hold the first path's entries when
        // the second is checked.
        fenetre.boites.clear();
        fenetre.memo2 = {"ancienne ligne"};
        journal();
        moteur().ViderJournal();
        ConstructionSoudee(doc, chemin);
        ASSERT_EQ(fenetre.boites.size(), 1u) << chemin;
        EXPECT_EQ(fenetre.boites[0].texte, "Fichier de profil introuvable... ( " + chemin + ")");
        EXPECT_EQ(fenetre.boites[0].type, TypeMessage::Avertissement);
        EXPECT_EQ(fenetre.boites[0].boutons, (std::vector<Bouton>{Bouton::OK}));
        EXPECT_EQ(fenetre.boites[0].parDefaut, Bouton::OK);
        // The path is checked before memo2 is cleared, so a refused profile leaves the previous
        // report in place.
        EXPECT_EQ(fenetre.memo2, (std::vector<std::string>{"ancienne ligne"}));
        EXPECT_TRUE(moteur().Journal().empty()) << "aucun appel au système de CAO : " << chemin;
        EXPECT_TRUE(doc->Membres().empty());
    }
}

TEST_F(Soudure, ComposantsVidesOuTrouesEtAbandon) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    source->AjouterLigne({10, 0, 0}, {10, 5, 0});
    source->AjouterLigne({10, 5, 0}, {0, 5, 0});
    convertir();
    // A null element at the head of the first component must be skipped, leaving one real segment
    // in its group; the second component, emptied below, has none at all.
    tabWeldment[0]->wldSegment.insert(tabWeldment[0]->wldSegment.begin(), nullptr);
    tabWeldment[1]->wldSegment.clear();
    fenetre.messagesTraites = 0;
    // The hook receives the number of message passes so far. Component 0 is inserted and pass 1
    // changes nothing; component 1 is tried, then pass 2 raises bAbandon and the queued answer
    // confirms, so component 2 is not reached. The count is reset above because n must start from
    // the construction.
    fenetre.pendantMessages = [](int n) { bAbandon = (n == 2); };
    fenetre.reponses = {Bouton::Abandonner};
    journal();
    ConstructionSoudee(doc, profil.string());
    EXPECT_EQ(moteur().Compter("InsertStructuralWeldment4"), 2u)
        << "le composant vide tente l'insertion, puis l'abandon arrête la boucle";
    ASSERT_EQ(doc->Membres().size(), 1u);
    EXPECT_EQ(doc->Membres()[0]->groupes[0].segments.size(), 1u) << "l'élément vide est écarté";
    // A component that yields no member still gets its line, so the report shows where the
    // creation failed.
    EXPECT_EQ(fenetre.memo2,
              (std::vector<std::string>{"    - Elément 0 : Membre structurel1",
                                        "    - Elément 1 : (aucune fonction créée)"}));
}

// Each member gives every segment it follows with the geometry asked for
// it, in the segments' order, an element the CAD system did not create left
// out; a component whose segments were recorded without their geometry
// gives none rather than another segment's.
TEST_F(Soudure, GeometrieDesSegmentsDesMembres) {
    source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    fenetre.trackBar1 = 4; // two bi-arcs: four elements
    convertir();
    ASSERT_EQ(tabWeldment.size(), 2u);
    // The hole is added to the segments alone, while the geometry recorded by convertir() is left
    // as it was. Geometry must therefore be matched with the segments that exist: counting the
    // hole would shift the entries after it by one.
    tabWeldment[0]->wldSegment.insert(tabWeldment[0]->wldSegment.begin() + 1, nullptr);
    // Two segments now stand against the geometry of one. The pairing can no longer be relied on,
    // so the member's whole element list is expected empty, although its segments are kept.
    tabWeldment[1]->wldSegment.push_back(cible()->AjouterLigne({0, 0, 0}, {0, 3, 0}));
    const tBilanSoudure bilan = ConstructionSoudee(doc, profil.string());
    ASSERT_EQ(bilan.membres.size(), 2u);
    const tMembreCree& spline = bilan.membres[0];
    ASSERT_EQ(spline.segments.size(), 4u);
    ASSERT_EQ(spline.elements.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& s = dynamic_cast<const engine::SegmentBase&>(*spline.segments[k]);
        const tElementCree& e = spline.elements[k];
        // An arc gives its centre, start and end in this order, a line its start and end, so index
        // 0 does not mean the same point in the two branches.
        const auto p = s.Points();
        if (s.Type() == code::kArc) {
            EXPECT_EQ(e.genre, tElementCree::Arc) << k;
            EXPECT_EQ(e.centre, p[0]) << k;
            EXPECT_EQ(e.debut, p[1]) << k;
            EXPECT_EQ(e.fin, p[2]) << k;
        } else {
            EXPECT_EQ(e.genre, tElementCree::Ligne) << k;
            EXPECT_EQ(e.debut, p[0]) << k;
            EXPECT_EQ(e.fin, p[1]) << k;
        }
    }
    EXPECT_EQ(bilan.membres[1].segments.size(), 2u);
    EXPECT_TRUE(bilan.membres[1].elements.empty())
        << "la ligne ajoutée sans géométrie ne prend pas celle d'une autre";
}

TEST_F(Soudure, DirectionIntrouvable) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    convertir();
    fenetre.edit4 = "Ligne42@Esquisse1";
    ConstructionSoudee(doc, profil.string());
    ASSERT_EQ(doc->Membres().size(), 1u);
    // A direction name that matches nothing is not an error: the group keeps a null direction and
    // the member is still inserted.
    EXPECT_EQ(doc->Membres()[0]->groupes[0].direction, nullptr);
}

// Fixes the full sequence for one component: appels with an empty filter returns the whole
// journal, so adding, dropping or moving a call breaks this test. The clearing before SelectByID2
// matters, since GetSelectedObject6(1, 0) reads the first selected object, which would otherwise
// be a segment of the member instead of the direction.
TEST_F(Soudure, SequenceDUnGroupe) {
    source->AjouterLigne({0, 0, 0}, {10, 0, 0});
    convertir();
    const std::string cree =
        dynamic_cast<engine::SegmentBase&>(*tabWeldment[0]->wldSegment.at(0)).Nom();
    journal();
    ConstructionSoudee(doc, profil.string());
    // The direction is selected alone (Append False), the group's settings
    // take their fixed values in their fixed order, and the selection is
    // cleared once the group exists and again once the member is inserted.
    EXPECT_EQ(appels({}),
              (std::vector<std::string>{
                  "Select4(\"" + cree + "\", True, <aucun>)",
                  "FeatureManager()",
                  "CreateStructuralMemberGroup()",
                  "ClearSelection2(True)",
                  "Segments([" + cree + "])",
                  "Extension()",
                  "SelectByID2(\"Ligne1@Esquisse1\", \"EXTSKETCHSEGMENT\", 0, 0, 0, False, 0, "
                  "<aucun>, 0)",
                  "SelectionManager()",
                  "GetSelectedObject6(1, 0)",
                  "SetSegmentDirection(Ligne1)",
                  "SetTypeTraitementCoin(2)",
                  "SetTraitementCoin(True)",
                  "SetAxeAlignement(1)",
                  "SetEcartDansGroupe(0)",
                  "SetEcartAutresGroupes(0)",
                  "SetAngle(0)",
                  "FeatureManager()",
                  "InsertStructuralWeldment4(\"" + profil.string() + "\", 1, True, [<objet>])",
                  "ClearSelection2(True)",
                  "Name(\"Membre structurel1\")",
              }));
}

TEST_F(Soudure, SansComposantEffaceMemo2EtRienDAutre) {
    ASSERT_TRUE(tabWeldment.empty());
    fenetre.memo2 = {"ancienne ligne"};
    journal();
    // The profile exists, so the run gets past the path check and clears memo2; with no component
    // the loop has no turn, hence no progress, no label and no message pass.
    ConstructionSoudee(doc, profil.string());
    EXPECT_TRUE(fenetre.memo2.empty());
    EXPECT_TRUE(moteur().Journal().empty()) << "aucun appel au système de CAO";
    EXPECT_TRUE(fenetre.progression.empty());
    EXPECT_TRUE(fenetre.label4.empty());
    EXPECT_TRUE(fenetre.boites.empty());
    EXPECT_EQ(fenetre.messagesTraites, 0);
}
