/*
 * Checks the helpers around the conversion: the bi-arc count read from the track bar, the question
 * asked on an abandon, the choice of the sketch to work on, the opening and closing of sketch
 * editing, and the rounding of a percentage. Most tests set up the fixture's window or document,
 * call one helper, then compare its result with what the window or the engine's journal recorded.
 * bAbandon is shared between the tests' code and the abandon helper, which lowers it when the user
 * declines.
 */
#include "tests/pipeline/Atelier.h"

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::test::AtelierCao;

using Services = AtelierCao;

TEST_F(Services, NombreDeBiArcsSuitLaReglette) {
    // The count is half the track bar's position with the remainder dropped: 3 gives 1 and 15
    // gives 7.
    for (auto [position, attendu] : {std::pair{2, 1}, {3, 1}, {8, 4}, {15, 7}, {16, 8}}) {
        fenetre.trackBar1 = position;
        EXPECT_EQ(NbBiArcs(), attendu) << position;
    }
}

TEST_F(Services, TestAbandon) {
    // With bAbandon down no box opens, yet the window's messages are still handled once; a request
    // to stop can come in during that pass.
    EXPECT_FALSE(TestAbandon()) << "sans Echap";
    EXPECT_TRUE(fenetre.boites.empty());
    EXPECT_EQ(fenetre.messagesTraites, 1);

    bAbandon = true;
    fenetre.reponses = {Bouton::Abandonner, Bouton::Abandonner};
    EXPECT_TRUE(TestAbandon());
    EXPECT_TRUE(bAbandon);
    EXPECT_TRUE(TestAbandon()) << "la question revient tant que bAbandon reste levé";
    ASSERT_EQ(fenetre.boites.size(), 2u);
    const auto& b = fenetre.boites[0];
    EXPECT_EQ(b.texte, "Confirmez-vous l'abandon du traitement ? ");
    EXPECT_EQ(b.type, TypeMessage::Avertissement);
    EXPECT_EQ(b.boutons, (std::vector<Bouton>{Bouton::Abandonner, Bouton::Ignorer}));
    EXPECT_EQ(b.parDefaut, Bouton::Ignorer);

    // Both answers count as a refusal: the helper returns false and lowers bAbandon, so each pass
    // has to raise it again before asking.
    for (Bouton refus : {Bouton::Ignorer, Bouton::Aucun}) {
        bAbandon = true;
        fenetre.reponses = {refus};
        EXPECT_FALSE(TestAbandon());
        EXPECT_FALSE(bAbandon);
    }
}

TEST_F(Services, EsquisseSelectionneeSelonLaSelection) {
    auto autre = doc->NouvelleEsquisse("Autre");
    auto ligne = source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto texte = source->AjouterTexte("T", {0, 0, 0});
    auto point = source->AjouterPoint({1, 1, 0});
    auto segAutre = autre->AjouterLigne({0, 0, 0}, {0, 1, 0});
    auto sm = doc->SketchManager();
    auto sel = doc->SelectionManager();
    struct Cas {
        const char* nom;
        std::vector<Objet> selection;
        std::shared_ptr<engine::Esquisse> editee;
        Ref<ISketch> attendu;
    };
    // With no sketch being edited, a segment, point or text leads to the sketch that holds it, and
    // a sketch picked in the tree to itself. During editing the edited sketch is the answer unless
    // another sketch is picked in the tree: with autre edited and source picked, source wins.
    const Cas cas[] = {
        {"segment", {ligne}, nullptr, source},
        {"point", {point}, nullptr, source},
        {"texte", {texte}, nullptr, source},
        {"esquisse dans l'arbre", {autre}, nullptr, autre},
        {"rien", {}, nullptr, nullptr},
        {"édition, segment de l'esquisse éditée", {segAutre}, autre, autre},
        {"édition, autre esquisse choisie dans l'arbre", {source}, autre, source},
        {"édition, rien de sélectionné", {}, autre, autre},
    };
    for (const auto& c : cas) {
        // The cases share one document, so a selection left by the case before would take the
        // first place.
        doc->ClearSelection2(true);
        for (const auto& o : c.selection) {
            doc->Selectionner(o);
        }
        doc->active = c.editee;
        EXPECT_EQ(EsquisseSelectionnee(sel, sm), c.attendu) << c.nom;
    }
}

TEST_F(Services, EsquisseSelectionneePendantLEdition) {
    // While a sketch is edited the type code of the selection is not read:
    // a segment (or point) of another sketch does not win over the edited one;
    // only a sketch feature does, read with mark -1.
    auto editee = doc->NouvelleEsquisse("Editee");
    auto ligne = source->AjouterLigne({0, 0, 0}, {1, 0, 0});
    auto point = source->AjouterPoint({1, 1, 0});
    auto sm = doc->SketchManager();
    auto sel = doc->SelectionManager();
    const std::pair<const char*, Objet> cas[] = {
        {"segment d'une autre esquisse", ligne},
        {"point d'une autre esquisse", point},
    };
    for (const auto& [nom, objet] : cas) {
        doc->ClearSelection2(true);
        doc->Selectionner(objet);
        doc->active = editee;
        journal();
        // Emptied after the set-up, so that the calls compared below come from
        // EsquisseSelectionnee alone.
        moteur().ViderJournal();
        EXPECT_EQ(EsquisseSelectionnee(sel, sm), Ref<ISketch>(editee)) << nom;
        // appels filters the journal by name but keeps the order of the calls, so this fixes both
        // their number and their order.
        EXPECT_EQ(
            appels({"GetSelectedObjectType3", "GetSelectedObject6"}),
            (std::vector<std::string>{"GetSelectedObject6(1, 0)", "GetSelectedObjectType3(1, -1)"}))
            << nom;
    }
}

TEST_F(Services, EsquisseSelectionneeRefuseUnObjetDuMauvaisType) {
    // A segment that reports the code of a sketch point is not a sketch point.
    class SelectionTrompeuse : public ISelectionMgr {
      public:
        explicit SelectionTrompeuse(Objet o) : o_(std::move(o)) {}
        std::int32_t GetSelectedObjectType3(std::int32_t, std::int32_t) override { return 25; }
        Objet GetSelectedObject6(std::int32_t, std::int32_t) override { return o_; }
        std::int32_t GetSelectedObjectCount2(std::int32_t) override { return 1; }

      private:
        Objet o_;
    };
    auto sel = std::make_shared<SelectionTrompeuse>(source->AjouterLigne({0, 0, 0}, {1, 0, 0}));
    // The type code decides how the object is used, so a mismatch must surface as ErreurInterface
    // and not pass for an empty selection.
    EXPECT_THROW(EsquisseSelectionnee(sel, doc->SketchManager()), ErreurInterface);
}

TEST_F(Services, CrochetDEditionDEsquisse) {
    auto sm = doc->SketchManager();
    journal();
    EditionEsquisse(sm, true);
    EXPECT_FALSE(sm->AffichageImmediat());
    EXPECT_TRUE(sm->CreationDirecte());
    EXPECT_NE(sm->ActiveSketch(), nullptr);
    // InsertSketch(True) is a toggle: the call that opened the sketch above closes it here, so the
    // two uses of EditionEsquisse must stay paired.
    EditionEsquisse(sm, false);
    EXPECT_TRUE(sm->AffichageImmediat());
    EXPECT_FALSE(sm->CreationDirecte());
    EXPECT_EQ(sm->ActiveSketch(), nullptr);
    EXPECT_EQ(
        appels({"InsertSketch", "SetAffichageImmediat", "SetCreationDirecte"}),
        (std::vector<std::string>{"InsertSketch(True)", "SetAffichageImmediat(False)",
                                  "SetCreationDirecte(True)", "InsertSketch(True)",
                                  "SetAffichageImmediat(True)", "SetCreationDirecte(False)"}));
}

TEST(Pourcentage, ArrondiAuPairEtElementUnique) {
    std::vector<int> obtenu;
    for (int i = 0; i <= 8; ++i) {
        obtenu.push_back(Pourcentage(i, 8));
    }
    // Exact halves go to the even neighbour: 1/8 is 12.5 and gives 12, while 3/8 is 37.5 and gives
    // 38. The second argument is the last index, not the count, so 8 out of 8 gives 100.
    EXPECT_EQ(obtenu, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
    // A single element has 0 as its last index; the result is 100 instead of a division by zero.
    EXPECT_EQ(Pourcentage(0, 0), 100);
}
