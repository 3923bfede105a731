// The self-check through the automation binding, against the dispatch double:
// it passes whichever reading the double plays where the documentation is
// silent, and says which one it met; a fault planted in the double shows as
// the failing check, by name, in the report.
#include "app/Verification.h"
#include "base/FichierAtomique.h"
#include "cad/automation/Liaison.h"
#include "engine/Application.h"
#include "tests/automation/DoubleDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace kestrel;
using kestrel::test::FaceDe;
using kestrel::test::RegistreDispatch;

namespace {

// Keeps the report beside its rendered text, so a test can ask for the overall verdict through
// rapport and look for exact lines in texte.
struct Resultat {
    tRapportVerification rapport;
    std::string texte;
};

// Runs one whole self-check on a fresh engine and a fresh dispatch double, so nothing a case sets
// can carry over into the next one.
Resultat Verifier(const std::function<void(RegistreDispatch&)>& jouer) {
    auto moteur = std::make_shared<engine::Application>();
    auto registre = std::make_shared<RegistreDispatch>();
    // The case sets its flags before the binding is made, so every call that goes through the
    // binding already meets the chosen reading.
    jouer(*registre);
    auto application = cad::automation::LierApplication(FaceDe(moteur, registre).get());
    // The qualified name picks the library's check, since this helper has the same name. The text
    // starts empty because it is rendered from the report once that is in place.
    Resultat r{kestrel::Verifier(application, {"", KESTREL_SAMPLES}), ""};
    r.texte = r.rapport.Texte();
    return r;
}

// Plain substring search: accents, case and column spacing must match exactly, but an expected
// line may stop early. "RÉUSSI | Plus grand écart à la spline, à 2 arcs par morceau, plan de face"
// matches without giving the measured values.
bool Contient(const std::string& texte, const std::string& ligne) {
    return texte.find(ligne) != std::string::npos;
}

TEST(VerificationParLaLiaison, ReussitSelonChaqueLectureEtDitCelleQuElleARencontree) {
    struct Cas {
        const char* nom;
        std::function<void(RegistreDispatch&)> jouer;
        const char* espaceDonnees;
    };
    // The first case leaves the double at its defaults. The third changes only how lists are
    // handed over, so it expects the same sentence about the data space as the first.
    const Cas cas[] = {
        {"données dans l'espace de l'esquisse", [](RegistreDispatch&) {},
         "espace de l'esquisse (dans le plan de l'esquisse hors du plan de face aussi)"},
        {"données dans l'espace du modèle",
         [](RegistreDispatch& r) { r.courbesEnEspaceModele = true; },
         "espace du modèle, ramenées dans l'esquisse par ModelToSketchTransform"},
        {"listes en variants, booléens à 1", [](RegistreDispatch& r) { r.listesEnVariants = true; },
         "espace de l'esquisse (dans le plan de l'esquisse hors du plan de face aussi)"},
    };
    for (const Cas& c : cas) {
        const auto r = Verifier(c.jouer);
        EXPECT_TRUE(r.rapport.Reussi()) << c.nom << "\n" << r.texte;
        EXPECT_TRUE(Contient(r.texte, "Version du programme de CAO (RevisionNumber) : 31.0.0"));
        EXPECT_TRUE(
            Contient(r.texte, std::string("- Espace des données de spline (GetPCurveParams2, "
                                          "GetSegments) : ") +
                                  c.espaceDonnees))
            << c.nom << "\n"
            << r.texte;
        // Expected alike in each case, since none of them changes the space in which creation
        // coordinates are read.
        EXPECT_TRUE(Contient(r.texte, "- Espace des coordonnées de création (CreateLine, "
                                      "CreateSpline2), plan incliné : esquisse"))
            << c.nom;
        EXPECT_TRUE(Contient(r.texte, "- Affectation de l'objet "
                                      "IStructuralMemberGroup.AlignmentVector : par valeur "
                                      "(PROPERTYPUT)"))
            << c.nom;
        // The last two columns are the expected value, then the one found: three members wanted,
        // three built.
        EXPECT_TRUE(Contient(r.texte, "RÉUSSI | Membres structurels construits | 3 | 3")) << c.nom;
    }
    // The example report of the documentation, when asked for.
    if (const char* exemple = std::getenv("KESTREL_RAPPORT_EXEMPLE")) {
        // Uses a new run with the double at its defaults; the variable's value is the path written
        // to.
        base::EcrireAtomiquement(exemple, Verifier([](RegistreDispatch&) {}).texte);
    }
}

// A server that breaks what the binding relies on: the report fails on the
// check that sees it, on the planes where it shows, and not elsewhere.
TEST(VerificationParLaLiaison, UneFautePlanteeEchoueSurLeControleQuiLaVoit) {
    struct Cas {
        const char* nom;
        std::function<void(RegistreDispatch&)> jouer;
        // Lines that must appear in the report, given as prefixes where the values don't matter.
        std::vector<std::string> echecs, reussites;
    };
    const Cas cas[] = {
        {"transformation du modèle à l'esquisse perdue",
         [](RegistreDispatch& r) {
             // Both flags are needed: the lost transformation matters once the curves arrive in
             // model space and have to be brought back to the sketch.
             r.courbesEnEspaceModele = true;
             r.transformationPerdue = true;
         },
         {"ÉCHEC  | Conversion à 2 arcs par morceau, plan de droite | sans erreur | erreur : "
          "Données de spline hors du plan de l'esquisse",
          "ÉCHEC  | Conversion à la tolérance de 0.02 mm, plan incliné | sans erreur | erreur : "
          "Données de spline hors du plan de l'esquisse"},
         {"RÉUSSI | Plus grand écart à la spline, à 2 arcs par morceau, plan de face"}},
        {"créations prises dans l'espace du modèle",
         [](RegistreDispatch& r) { r.creationsEnEspaceModele = true; },
         {"ÉCHEC  | Coordonnées de création dans l'espace de l'esquisse, plan de droite | "
          "esquisse | modèle",
          "ÉCHEC  | Coordonnées de création dans l'espace de l'esquisse, plan incliné | "
          "esquisse | modèle"},
         {"RÉUSSI | Coordonnées de création dans l'espace de l'esquisse, plan de face | "
          "esquisse | esquisse"}},
    };
    for (const Cas& c : cas) {
        const auto r = Verifier(c.jouer);
        // The verdict is checked on the report object and again in its text, so the two can't
        // disagree.
        EXPECT_FALSE(r.rapport.Reussi()) << c.nom;
        EXPECT_TRUE(Contient(r.texte, "Résultat : ÉCHEC")) << c.nom;
        for (const auto& l : c.echecs) {
            EXPECT_TRUE(Contient(r.texte, l)) << c.nom << ": " << l << "\n" << r.texte;
        }
        // Only listed lines are looked for, so a check that must keep passing despite the fault
        // has to be named in reussites.
        for (const auto& l : c.reussites) {
            EXPECT_TRUE(Contient(r.texte, l)) << c.nom << ": " << l << "\n" << r.texte;
        }
    }
}

} // namespace
