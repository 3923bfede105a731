/*
 * Creates objects by registered server name and casts them to interfaces, checking which error or
 * empty result each failure gives. Registrations outlast the call that makes them, so the tests
 * that register servers also remove them.
 */
#include "cad/interfaces.h"
#include "engine/Application.h"

#include <gtest/gtest.h>

using namespace kestrel::cad;
namespace engine = kestrel::engine;

TEST(Com, LesVersionsEnregistreesDonnentLApplication) {
    auto app = std::make_shared<engine::Application>();
    engine::EnregistrerServeurs(app);
    for (int v = 25; v <= 31; ++v) {
        auto objet = CreerObjet("SldWorks.application." + std::to_string(v));
        EXPECT_EQ(Caster<ISldWorks>(objet), app) << v;
    }
    for (const char* inconnu : {"SldWorks.application.24", "SldWorks.application.32", "Excel"}) {
        try {
            // ErreurAutomation is caught first, so that it cannot pass for the plain ErreurCom
            // expected here.
            CreerObjet(inconnu);
            ADD_FAILURE() << inconnu;
        } catch (const ErreurAutomation&) {
            ADD_FAILURE() << "une erreur de création n'est pas une erreur d'automation";
        } catch (const ErreurCom& e) {
            EXPECT_NE(std::string(e.what()).find(inconnu), std::string::npos) << e.what();
        }
    }
    engine::RetirerServeurs();
    EXPECT_THROW(CreerObjet("SldWorks.application.29"), ErreurCom);
}

// A registered server returning an empty object is no error: the caller gets null, whereas an
// unknown name throws.
TEST(Com, UnServeurPeutNeDonnerAucunObjet) {
    EnregistrerServeur("SldWorks.application.29", [] { return Objet(); });
    EXPECT_EQ(CreerObjet("SldWorks.application.29"), nullptr);
    RetirerServeur("SldWorks.application.29");
}

TEST(Com, ConversionVersUneInterfaceAbsenteEstUneErreurDInterface) {
    engine::Application app;
    auto doc = app.NouveauDocument();
    auto ligne = doc->NouvelleEsquisse()->AjouterLigne({0, 0, 0}, {1, 0, 0});
    Objet o = ligne;
    EXPECT_NE(Caster<ISketchLine>(o), nullptr);
    EXPECT_NE(Caster<ISketchSegment>(o), nullptr);
    // A live object lacking the interface throws, while an empty reference casts to null, so null
    // never hides a wrong type here.
    EXPECT_THROW(Caster<ISketchArc>(o), ErreurInterface);
    EXPECT_EQ(Caster<ISketchArc>(Objet()), nullptr) << "une référence vide reste vide";
    try {
        Caster<IFeature>(o);
        FAIL();
    } catch (const ErreurInterface& e) {
        EXPECT_NE(std::string(e.what()).find("IFeature"), std::string::npos);
    }
}
