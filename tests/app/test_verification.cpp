// The self-check run natively against the stand-in engine: it passes, says
// what it measured, leaves the user's documents alone and closes its own part;
// a fault of the engine on the way shows as a failed check in the report.
#include "app/Verification.h"
#include "engine/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kestrel;

namespace {

// The profile library: the sample profile's folder.
tOptionsVerification Options() {
    return {"", KESTREL_SAMPLES};
}

std::size_t Compter(const std::string& texte, const std::string& motif) {
    std::size_t n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) {
        ++n;
    }
    return n;
}

const tControle* Controle(const tRapportVerification& r, const std::string& debut) {
    for (const auto& c : r.controles) {
        if (c.nom.rfind(debut, 0) == 0) {
            return &c;
        }
    }
    return nullptr;
}

TEST(Verification, ReussitSurLeMoteurAutonomeEtMesureChaqueConversion) {
    auto app = std::make_shared<engine::Application>();
    const auto r = Verifier(app, Options());
    const std::string texte = r.Texte();
    EXPECT_TRUE(r.Reussi()) << texte;
    EXPECT_EQ(r.version, "31.0.0");
    EXPECT_NE(texte.find("Version du programme de CAO (RevisionNumber) : 31.0.0"),
              std::string::npos);
    EXPECT_NE(texte.find("Résultat : RÉUSSI"), std::string::npos) << texte;
    // Three planes × three modes, each measured on every count and distance.
    for (const char* mesure :
         {"Éléments de la spline", "Extrémités jointes", "Tangentes continues",
          "Plus grand écart à la spline", "Sens des arcs", "Points de passage", "Ligne recréée"}) {
        EXPECT_EQ(Compter(texte, std::string("| ") + mesure), 9u) << mesure << "\n" << texte;
    }
    EXPECT_EQ(Compter(texte, "| Ellipse reprise"), 3u);
    EXPECT_EQ(Compter(texte, "| Coordonnées de création dans l'espace de l'esquisse"), 3u);
    // Counts as the modes make them: 2 and 16 arcs per piece (4 pieces on the
    // front plane).
    const auto* deux = Controle(r, "Éléments de la spline, à 2 arcs par morceau, plan de face");
    const auto* seize = Controle(r, "Éléments de la spline, à 16 arcs par morceau, plan de face");
    ASSERT_TRUE(deux && seize);
    EXPECT_EQ(deux->trouve, "8");
    EXPECT_EQ(seize->trouve, "64");
    const auto* membres = Controle(r, "Membres structurels construits");
    ASSERT_TRUE(membres);
    EXPECT_EQ(membres->trouve, "3");
    EXPECT_NE(texte.find(std::string("Profil de la bibliothèque | un fichier de profil | ") +
                         KESTREL_SAMPLES),
              std::string::npos)
        << texte;
}

TEST(Verification, NeToucheQuAuDocumentQuElleCreeEtLeFermeSansLEnregistrer) {
    auto app = std::make_shared<engine::Application>();
    auto utilisateur = app->NouveauDocument();
    auto esquisse = utilisateur->NouvelleEsquisse("Esquisse1");
    esquisse->AjouterLigne({0, 0, 0}, {1, 0, 0});
    utilisateur->Selectionner(esquisse);
    const auto fonctions = utilisateur->Fonctions().size();

    const auto r = Verifier(app, Options());
    EXPECT_TRUE(r.Reussi()) << r.Texte();
    EXPECT_EQ(utilisateur->Fonctions().size(), fonctions);
    EXPECT_EQ(esquisse->Segments().size(), 1u);
    ASSERT_EQ(utilisateur->Selection().size(), 1u);
    EXPECT_EQ(utilisateur->Selection().front().objet, esquisse);
    // The part it made is closed: nothing is left active, and its title is
    // no longer known.
    EXPECT_EQ(app->ActiveDoc(), nullptr);
}

// A CAD program that fails on the way: the failing step is a failed check
// naming the program's text, the rest still runs, and the part is closed.
TEST(Verification, UnePanneDuProgrammeEstUnControleEnEchecNomme) {
    struct Cas {
        const char* operation;
        const char* controle;
    };
    for (const Cas& c : {Cas{"CreateArc", "Conversion à 2 arcs par morceau, plan de face"},
                         Cas{"InsertRefPlane", "Esquisse sur un plan incliné décalé"},
                         Cas{"InsertStructuralWeldment4", "Construction soudée"}}) {
        auto app = std::make_shared<engine::Application>();
        app->moteur().InjecterPanne(c.operation, 1, "panne plantée");
        const auto r = Verifier(app, Options());
        const std::string texte = r.Texte();
        EXPECT_FALSE(r.Reussi()) << c.operation;
        EXPECT_NE(texte.find(std::string("ÉCHEC  | ") + c.controle +
                             " | sans erreur | erreur : panne plantée"),
                  std::string::npos)
            << c.operation << "\n"
            << texte;
        EXPECT_EQ(app->ActiveDoc(), nullptr) << c.operation;
    }
}

TEST(Verification, SansProfilDansLaBibliothequeLeControleLeDit) {
    auto app = std::make_shared<engine::Application>();
    const auto r = Verifier(app, {"", "/nulle/part"});
    const auto* profil = Controle(r, "Profil de la bibliothèque");
    ASSERT_TRUE(profil);
    EXPECT_FALSE(profil->reussi);
    EXPECT_EQ(profil->trouve, "aucun sous « /nulle/part »");
    EXPECT_FALSE(r.Reussi());
}

} // namespace
