// Every CAD call of the three commands fails in turn, at its first and at its
// last call: the user gets a clear message naming the failure, and the CAD
// session is left as before the command (sketch closed, creation settings
// and switches back, the source sketch untouched), with the window usable.
#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "tests/app/AtelierFenetre.h"

#include <set>

using namespace kestrel;
using namespace kestrel::cad;
using namespace kestrel::test;

namespace {

struct PannesCommandes : AtelierEsquisse {
    void SetUp() override {
        AtelierEsquisse::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        source->AjouterLigne({0, 0, 0}, {10, 0, 0});
        source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, 1);
        source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
        source->AjouterEllipse({30, 0, 0}, {4, 0, 0}, 2, 0, 1.5);
        source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
        source->AjouterLigne({0, 0, 0}, {0, 10, 0})->SetConstructionGeometry(true);
        source->AjouterTexte("COTE", {0, 0, 0});
    }

    // Kind, name and geometry of every segment of the source sketch.
    std::string decrireSource() const {
        std::string r;
        for (const auto& s : source->Segments()) {
            r += std::to_string(s->GetType()) + ":" + s->GetName() + ":" +
                 std::to_string(s->GetLength()) + ":" + std::to_string(s->ConstructionGeometry()) +
                 ";";
        }
        return r;
    }
    // Everything of the CAD session a command may change and must give back.
    struct Session {
        bool edition, affichageImmediat, creationDirecte, arbre, fenetreArbre, preference;
        bool operator==(const Session&) const = default;
    };
    Session session() const {
        return {doc->active != nullptr, doc->affichageImmediat,  doc->creationDirecte,
                doc->arbreActif,        doc->fenetreArbreActive, app->GetUserPreferenceToggle(249)};
    }
    // The operations, each with its number of calls, that `commande` makes
    // when nothing fails.
    std::vector<std::pair<std::string, std::size_t>>
    operations(const std::function<void()>& commande) {
        app->moteur().ActiverJournal(true);
        app->moteur().ViderJournal();
        commande();
        app->moteur().ActiverJournal(false);
        std::vector<std::pair<std::string, std::size_t>> r;
        std::set<std::string> vues;
        for (const auto& a : app->moteur().Journal()) {
            if (vues.insert(a.operation).second) {
                r.push_back({a.operation, app->moteur().Compter(a.operation)});
            }
        }
        return r;
    }
    // Runs `commande` with `op` failing at its `rang`-th call and checks what
    // the user and the CAD session are left with.
    // `rallumeEnDernier` is the switch that the last feature manager of a
    // clean run is fetched to turn back on.
    void verifierPanne(const std::function<void()>& commande, const std::string& op,
                       std::size_t rang, std::size_t n, const std::string& rallumeEnDernier) {
        const std::string cas = op + " n° " + std::to_string(rang) + "/" + std::to_string(n);
        const Session avant = session();
        const std::string sourceAvant = decrireSource();
        vue.boites.clear();
        app->moteur().InjecterPanne(op, int(rang), "Panne de " + op);
        commande();
        app->moteur().RetirerPannes();
        ASSERT_EQ(vue.boites.size(), 1u) << cas;
        EXPECT_NE(vue.boites[0].texte.find("Panne de " + op), std::string::npos)
            << cas << " : " << vue.boites[0].texte;
        Session attendue = avant;
        // A switch whose own restoring call is the one that fails stays off:
        // there is nothing more the tool can do about it.
        if (rang == n && n > 1) {
            const std::string coupe = op == "FeatureManager" ? rallumeEnDernier : op;
            attendue.arbre &= coupe != "EnableFeatureTree";
            attendue.fenetreArbre &= coupe != "SetFenetreArbreActive";
            attendue.preference &= coupe != "SetUserPreferenceToggle";
        }
        EXPECT_EQ(session(), attendue)
            << cas << " : édition " << session().edition << ", affichage "
            << session().affichageImmediat << ", création directe " << session().creationDirecte
            << ", arbre " << session().arbre << ", fenêtre de l'arbre " << session().fenetreArbre
            << ", préférence " << session().preference;
        EXPECT_EQ(decrireSource(), sourceAvant) << cas;
        EXPECT_FALSE(form->CommandeEnCours()) << cas;
        EXPECT_FALSE(vue.codeSortie) << cas;
        // Whatever failed, the session is whole again for the next attempt.
        doc->active = nullptr;
        doc->affichageImmediat = true;
        doc->creationDirecte = false;
        doc->arbreActif = doc->fenetreArbreActive = true;
        app->SetUserPreferenceToggle(249, true);
        doc->ClearSelection2(true);
    }
};

} // namespace

TEST_F(PannesCommandes, Conversion) {
    auto commande = [&] {
        doc->Selectionner(source);
        form->BitBtn1MouseUp();
    };
    const auto ops = operations(commande);
    ASSERT_TRUE(form->Panel3.visible) << "la conversion sans panne aboutit";
    for (const char* attendue :
         {"ActiveDoc", "GetSelectedObjectType3", "GetSpecificFeature2", "EnableFeatureTree",
          "SetFenetreArbreActive", "SetUserPreferenceToggle", "CreateArc", "SketchUseEdge3"}) {
        EXPECT_TRUE(
            std::any_of(ops.begin(), ops.end(), [&](const auto& o) { return o.first == attendue; }))
            << attendue << " fait partie de la conversion";
    }
    for (const auto& [op, n] : ops) {
        for (std::size_t rang : {std::size_t(1), n}) {
            verifierPanne(commande, op, rang, n, "SetFenetreArbreActive");
        }
    }
}

TEST_F(PannesCommandes, Soudure) {
    doc->Selectionner(source);
    form->BitBtn1MouseUp();
    ASSERT_EQ(tabWeldment.size(), 5u);
    doc->ClearSelection2(true);
    doc->Selectionner(source->Segments()[0]);
    form->Edit4MouseUp();
    const auto profil = dossier / "tube.SLDLFP";
    std::ofstream(profil) << "profil";
    form->Edit3.texte = profil.string();
    auto commande = [&] { form->BitBtn5MouseUp(); };
    const auto ops = operations(commande);
    ASSERT_EQ(doc->Membres().size(), 5u) << "la construction sans panne aboutit";
    for (const auto& [op, n] : ops) {
        for (std::size_t rang : {std::size_t(1), n}) {
            verifierPanne(commande, op, rang, n, "EnableFeatureTree");
        }
    }
}

TEST_F(PannesCommandes, UneRemiseEnEtatQuiEchoueEstSignaleeSansMasquerLErreur) {
    // Conversion: the run fails on its first arc, then turning the feature
    // tree back on fails too.
    doc->Selectionner(source);
    app->moteur().InjecterPanne("CreateArc", 1, "Panne de CreateArc");
    app->moteur().InjecterPanne("EnableFeatureTree", 2, "Panne de EnableFeatureTree");
    form->BitBtn1MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "Panne de CreateArc");
    ASSERT_FALSE(form->Memo1.lignes.empty());
    EXPECT_EQ(form->Memo1.lignes.back(),
              std::string(kTexteRetablissementImpossible) + "Panne de EnableFeatureTree");
    EXPECT_TRUE(doc->fenetreArbreActive) << "les autres interrupteurs sont remis";
    EXPECT_TRUE(app->GetUserPreferenceToggle(249));
    EXPECT_FALSE(form->CommandeEnCours());

    // Weldment: the insertion fails, then so does turning the tree back on.
    app->moteur().RetirerPannes();
    doc->arbreActif = true;
    vue.boites.clear();
    doc->Selectionner(source);
    form->BitBtn1MouseUp();
    ASSERT_TRUE(vue.boites.empty());
    const auto profil = dossier / "tube.SLDLFP";
    std::ofstream(profil) << "profil";
    form->Edit3.texte = profil.string();
    form->Edit4.texte = "Ligne1@Esquisse1";
    form->BitBtn5.actif = true;
    app->moteur().InjecterPanne("InsertStructuralWeldment4", 1, "Profil illisible");
    app->moteur().InjecterPanne("EnableFeatureTree", 2, "Arbre bloqué");
    form->BitBtn5MouseUp();
    ASSERT_EQ(vue.boites.size(), 1u);
    EXPECT_EQ(vue.boites[0].texte, "Profil illisible");
    ASSERT_FALSE(form->Memo2.lignes.empty());
    EXPECT_EQ(form->Memo2.lignes.back(),
              std::string(kTexteRetablissementImpossible) + "Arbre bloqué");
    EXPECT_FALSE(form->CommandeEnCours());
}

TEST_F(PannesCommandes, Connexion) {
    // A second window, not yet connected, on a document of its own.
    form.reset();
    creer();
    app->PreparerDocument("C:\\q.SLDPRT", code::kDocPiece);
    form->Edit1.texte = "C:\\q.SLDPRT";
    auto commande = [&] { form->BitBtn3MouseUp(); };
    // The operations of a connection that succeeds, made on a copy of the
    // window's situation, then every one of them failing on the real one.
    const auto ops = operations(commande);
    ASSERT_TRUE(form->Panel1.visible);
    EXPECT_TRUE(
        std::any_of(ops.begin(), ops.end(), [](const auto& o) { return o.first == "OpenDoc6"; }));
    for (const auto& [op, n] : ops) {
        for (std::size_t rang : {std::size_t(1), n}) {
            form.reset();
            creer();
            form->Edit1.texte = "C:\\q.SLDPRT";
            vue.boites.clear();
            app->moteur().InjecterPanne(op, int(rang), "Panne de " + op);
            commande();
            app->moteur().RetirerPannes();
            const std::string cas = op + " n° " + std::to_string(rang);
            ASSERT_EQ(vue.boites.size(), 1u) << cas;
            EXPECT_NE(vue.boites[0].texte.find("Panne de " + op), std::string::npos)
                << cas << " : " << vue.boites[0].texte;
            EXPECT_FALSE(form->Panel1.visible) << cas << " : la fenêtre reste au départ";
            EXPECT_TRUE(form->Panel2.actif) << cas;
            EXPECT_FALSE(vue.codeSortie) << cas;
        }
    }
}
