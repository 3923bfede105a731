// A CAD call that fails anywhere in a conversion run or a weldment
// construction ends it at once with the CAD system's text, and leaves the
// registries consistent.
#include "pipeline/fctWeldment.h"
#include "tests/DossierTemporaire.h"
#include "tests/pipeline/Atelier.h"

#include <filesystem>
#include <fstream>
#include <set>

using namespace kestrel;
using namespace kestrel::cad;
using kestrel::test::AtelierCao;

namespace {

struct Pannes : AtelierCao {
    void dessiner() {
        source->AjouterLigne({0, 0, 0}, {10, 0, 0});
        source->AjouterArc({10, 5, 0}, {10, 0, 0}, {15, 5, 0}, -1);
        source->AjouterEllipse({0, 0, 0}, {3, 0, 0}, 1);
        source->AjouterSpline({0, 0, 0, 1, 0, 0, 9, 6, 0, -6, -4, 0});
        source->AjouterParabole({0, 1, 0}, {0, 0, 0}, {-2, 1, 0}, {2, 1, 0});
    }
    // The operations (with their number of calls) that a clean run makes.
    std::vector<std::pair<std::string, std::size_t>> operations(const std::function<void()>& f) {
        journal();
        moteur().ViderJournal();
        f();
        std::vector<std::pair<std::string, std::size_t>> r;
        std::set<std::string> vus;
        for (const auto& a : moteur().Journal()) {
            if (vus.insert(a.operation).second) {
                r.push_back({a.operation, moteur().Compter(a.operation)});
            }
        }
        moteur().ActiverJournal(false);
        return r;
    }
};

} // namespace

TEST_F(Pannes, ChaqueAppelDuParcours) {
    dessiner();
    const auto ops = operations([&] { convertir(); });
    ASSERT_GT(ops.size(), 20u);
    for (const auto& [op, n] : ops) {
        for (std::size_t rang : {std::size_t(1), n}) {
            test::EtatPropre::reinitialiser();
            doc = app->NouveauDocument();
            source = doc->NouvelleEsquisse();
            dessiner();
            fenetre.memo1 = {"avant"};
            moteur().InjecterPanne(op, int(rang), "Panne de " + op);
            try {
                convertir();
                ADD_FAILURE() << op << " n° " << rang << " : aucune erreur";
            } catch (const ErreurAutomation& e) {
                EXPECT_EQ(std::string(e.what()), "Panne de " + op);
            }
            moteur().RetirerPannes();
            EXPECT_EQ(tabEntite.size(), tabWeldment.size()) << op;
            const bool registresVides = fenetre.memo1 != std::vector<std::string>{"avant"};
            if (registresVides) {
                // The run got past its start: the failure left the sketch in
                // editing, and the registries hold what was added.
                EXPECT_EQ(numEntite + 1, static_cast<int>(tabEntite.size())) << op;
                // (A failing creation setting of the closing bracket comes
                // after the editing was switched off.)
                const bool reglageDeFermeture =
                    rang == n && n > 1 &&
                    (op == "SetAffichageImmediat" || op == "SetCreationDirecte");
                EXPECT_EQ(doc->active != nullptr, !reglageDeFermeture) << op;
            } else {
                EXPECT_TRUE(tabEntite.empty()) << op;
            }
        }
    }
}

TEST_F(Pannes, ChaqueAppelDeLaConstruction) {
    const test::DossierTemporaire temporaire;
    const auto profil = temporaire / "pannes.SLDLFP";
    std::ofstream(profil) << "p";
    dessiner();
    fenetre.edit4 = "Ligne1@Esquisse1";
    convertir();
    const auto ops = operations([&] { ConstructionSoudee(doc, profil.string()); });
    ASSERT_GT(ops.size(), 10u);
    for (const auto& [op, n] : ops) {
        const std::size_t avant = doc->Membres().size();
        moteur().InjecterPanne(op, int(n), "Panne de " + op);
        EXPECT_THROW(ConstructionSoudee(doc, profil.string()), ErreurAutomation) << op;
        moteur().RetirerPannes();
        EXPECT_LE(doc->Membres().size() - avant, tabWeldment.size()) << op;
    }
}
