// A CAD call that fails anywhere in a conversion run or a weldment
// construction ends it at once with the CAD system's text, and leaves the
// registries consistent.
#include "pipeline/fctWeldment.h"
#include "tests/DossierTemporaire.h"
#include "tests/pipeline/Atelier.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::test::AtelierCao;

namespace {

// Both sweeps work the same way: a clean run lists the operations it calls, then each operation is
// made to fail at its first and last call, and the state left behind is checked.
struct Pannes : AtelierCao {
    // Draws into the current source sketch, so source must be set first. The five segments become
    // the five entities expected after the successful rerun below.
    void dessiner() {
        source->AjouterLigne({0, 0, 0}, {10, 0, 0});
        source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, -1);
        source->AjouterEllipse({0, 0, 0}, {3, 0, 0}, 1);
        source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
        source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    }
    // Kind and geometry of every segment of a sketch, to see it unchanged.
    static std::string decrire(const engine::Esquisse& e) {
        std::string r;
        for (const auto& s : e.Segments()) {
            // Segments are joined in sketch order, so a reordering, a rename or a changed length
            // all alter the string.
            r += std::to_string(s->GetType()) + ":" + s->GetName() + ":" +
                 std::to_string(s->GetLength()) + ";";
        }
        return r;
    }
    // The operations (with their number of calls) that a clean run makes.
    std::vector<std::pair<std::string, std::size_t>> operations(const std::function<void()>& f) {
        journal();
        // Emptied just before f runs, so calls made earlier while drawing are not counted.
        moteur().ViderJournal();
        f();
        std::vector<std::pair<std::string, std::size_t>> r;
        std::set<std::string> vus;
        for (const auto& a : moteur().Journal()) {
            // insert().second is true only the first time a name is seen, so a journal of A, B, A
            // gives {A, 2}, {B, 1}.
            if (vus.insert(a.operation).second) {
                r.push_back({a.operation, moteur().Compter(a.operation)});
            }
        }
        moteur().ActiverJournal(false);
        return r;
    }
};

} // namespace

TEST_F(Pannes, ChaqueAppelDuParcoursRemetLaSessionEnEtat) {
    dessiner();
    const auto ops = operations([&] { convertir(); });
    // An empty list would let the loops below pass without testing anything.
    ASSERT_GT(ops.size(), 20u);
    for (const auto& [op, n] : ops) {
        // With n = 3 the fault hits call 1, then call 3; with n = 1 the same case simply runs
        // twice.
        for (std::size_t rang : {std::size_t(1), n}) {
            test::EtatPropre::reinitialiser();
            doc = app->NouveauDocument();
            source = doc->NouvelleEsquisse();
            dessiner();
            const std::string sourceAvant = decrire(*source);
            // A marker: if memo1 still holds just this line after the failure, the run stopped
            // before touching it, and the registries must be empty.
            fenetre.memo1 = {"avant"};
            // Injected after dessiner and decrire, so that no call of theirs can use up the rank.
            moteur().InjecterPanne(op, int(rang), "Panne de " + op);
            try {
                convertir();
                ADD_FAILURE() << op << " n° " << rang << " : aucune erreur";
            } catch (const ErreurAutomation& e) {
                EXPECT_EQ(std::string(e.what()), "Panne de " + op) << "la première erreur passe";
            }
            // Removed before the checks, because decrire queries the sketch again.
            moteur().RetirerPannes();
            const std::string cas = op + " n° " + std::to_string(rang);
            EXPECT_EQ(doc->active, nullptr) << cas << " : l'esquisse reste en édition";
            EXPECT_TRUE(doc->affichageImmediat) << cas;
            EXPECT_FALSE(doc->creationDirecte) << cas;
            EXPECT_EQ(decrire(*source), sourceAvant) << cas;
            EXPECT_EQ(tabEntite.size(), tabWeldment.size()) << cas;
            // numEntite is the index of the last entity: 4 for five entries, -1 for none.
            if (fenetre.memo1 != std::vector<std::string>{"avant"}) {
                // The run got past its start: the registries hold what was added.
                EXPECT_EQ(numEntite + 1, static_cast<int>(tabEntite.size())) << cas;
            } else {
                EXPECT_TRUE(tabEntite.empty()) << cas;
            }
            // Whichever single call fails, no failed restoration may be reported; the next test
            // provokes one with a second fault.
            EXPECT_EQ(std::count_if(fenetre.memo1.begin(), fenetre.memo1.end(),
                                    [](const std::string& l) {
                                        return l.starts_with(kTexteRetablissementImpossible);
                                    }),
                      0)
                << cas;
        }
    }
}

TEST_F(Pannes, UneRemiseEnEtatQuiEchoueNeMasquePasLErreur) {
    dessiner();
    // The run fails on its first line; closing the editing then fails too.
    moteur().InjecterPanne("CreateLine", 1, "Panne de CreateLine");
    // Rank 2 is the call that closes the sketch; rank 1 would fail before CreateLine is reached.
    moteur().InjecterPanne("InsertSketch", 2, "Panne de InsertSketch");
    try {
        convertir();
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurAutomation& e) {
        EXPECT_EQ(std::string(e.what()), "Panne de CreateLine");
    }
    // The second error does not replace the exception; it appears only as the last memo line.
    EXPECT_EQ(fenetre.memo1.back(),
              std::string(kTexteRetablissementImpossible) + "Panne de InsertSketch");
    EXPECT_TRUE(doc->affichageImmediat) << "les autres réglages sont tout de même remis";
    EXPECT_FALSE(doc->creationDirecte);
    // The program goes on: the next run works and closes the sketch.
    moteur().RetirerPannes();
    // The closing failed, so the test itself clears the active sketch before running again.
    doc->active = nullptr;
    convertir();
    EXPECT_EQ(doc->active, nullptr);
    EXPECT_EQ(tabEntite.size(), 5u);
}

TEST_F(Pannes, ChaqueAppelDeLaConstruction) {
    const test::DossierTemporaire temporaire;
    const auto profil = temporaire / "pannes.SLDLFP";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before use.
    std::ofstream(profil) << "p";
    dessiner();
    fenetre.edit4 = "Ligne1@Esquisse1";
    convertir();
    const auto ops = operations([&] { ConstructionSoudee(doc, profil.string()); });
    ASSERT_GT(ops.size(), 10u);
    for (const auto& [op, n] : ops) {
        for (std::size_t rang : {std::size_t(1), n}) {
            // The document is kept from one case to the next and members pile up, so only the
            // difference is compared.
            const std::size_t avant = doc->Membres().size();
            journal();
            moteur().ViderJournal();
            moteur().InjecterPanne(op, int(rang), "Panne de " + op);
            try {
                ConstructionSoudee(doc, profil.string());
                ADD_FAILURE() << op << " n° " << rang << " : aucune erreur";
            } catch (const ErreurAutomation& e) {
                EXPECT_EQ(std::string(e.what()), "Panne de " + op);
            }
            moteur().RetirerPannes();
            moteur().ActiverJournal(false);
            // The construction stops at the failing call: exactly the members
            // whose insertion went through are in the document.
            const std::size_t insertions = moteur().Compter("InsertStructuralWeldment4") -
                                           (op == "InsertStructuralWeldment4" ? 1 : 0);
            // The failing call is journalled too: if the third insertion fails, 3 are counted,
            // less 1, so 2 new members are expected.
            EXPECT_EQ(doc->Membres().size() - avant, insertions) << op << " n° " << rang;
            // Calling back() on an empty journal would be undefined, hence an assertion that stops
            // the test.
            ASSERT_FALSE(moteur().Journal().empty());
            EXPECT_EQ(moteur().Journal().back().operation, op)
                << "rien n'est tenté après l'appel qui échoue";
        }
    }
}
