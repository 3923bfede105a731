#include "pipeline/Commandes.h"

#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "pipeline/fctWeldment.h"
#include "run/Fenetre.h"

#include <exception>
#include <string>
#include <vector>

namespace kestrel {

using namespace cad;

namespace {

// Switches the three CAD switches of a conversion off or on. Off goes in one
// order, on in the reverse one, each on a freshly fetched feature manager.
struct Interrupteurs {
    const Ref<ISldWorks>& application;
    const Ref<IModelDoc2>& document;
    int eteints = 0;

    void Eteindre() {
        document->FeatureManager()->SetFenetreArbreActive(false);
        ++eteints;
        application->SetUserPreferenceToggle(kPreferenceConversion, false);
        ++eteints;
        document->FeatureManager()->EnableFeatureTree(false);
        ++eteints;
    }
    // Each switch turned off is tried on its own, in the reverse order, also
    // when one of them fails; the first failure is raised afterwards unless
    // `enEchec`, where the failure being reported is the one that counts and
    // a failing restore is only told on Memo1.
    void Rallumer(bool enEchec = false) {
        const int n = eteints;
        eteints = 0;
        std::exception_ptr premiere;
        auto essayer = [&](auto&& f) {
            try {
                f();
            } catch (const std::exception& e) {
                if (enEchec) {
                    Form2().Memo1Ajouter(kTexteRetablissementImpossible + std::string(e.what()));
                } else if (!premiere) {
                    premiere = std::current_exception();
                }
            }
        };
        if (n >= 3) {
            essayer([&] { document->FeatureManager()->EnableFeatureTree(true); });
        }
        if (n >= 2) {
            essayer([&] { application->SetUserPreferenceToggle(kPreferenceConversion, true); });
        }
        if (n >= 1) {
            essayer([&] { document->FeatureManager()->SetFenetreArbreActive(true); });
        }
        if (premiere && !enEchec) {
            std::rethrow_exception(premiere);
        }
    }
};

} // namespace

tBilanPassage ConversionEsquisse(const Ref<ISldWorks>& application, const Ref<IModelDoc2>& document,
                                 const tReglagesPassage& reglages) {
    const auto selection = document->SelectionManager();
    const auto sketchManager = document->SketchManager();
    swSketchSel = EsquisseSelectionnee(selection, sketchManager);
    tBilanPassage bilan;
    bilan.reglages = reglages;
    if (!swSketchSel) {
        bilan.issue = IssueConversion::SansEsquisse;
        return bilan;
    }
    document->ClearSelection2(true);

    // A sketch without segments gives an empty list: it converts as nothing.
    const Tableau liste = swSketchSel->GetSketchSegments();
    const int longueur = static_cast<int>(liste.size());
    std::vector<Ref<ISketchSegment>> segments(liste.size());
    IFenetre& fenetre = Form2();
    for (int i = 0; i < longueur; ++i) {
        segments[i] = Caster<ISketchSegment>(liste[i]);
        fenetre.ProgressBar1(Pourcentage(i, longueur - 1));
        fenetre.Label4("- Entité n° " + std::to_string(i) + " / " + std::to_string(longueur));
        if (TestAbandon()) {
            // The entries after i are still empty: nothing is converted, and
            // the request, now honoured, does not stop the next command.
            bAbandon = false;
            fenetre.Label4("");
            bilan.issue = IssueConversion::Abandonnee;
            return bilan;
        }
    }
    // The run walks every entry up to the highest index: an entry the CAD
    // system left empty is not a segment to convert.
    std::erase(segments, nullptr);
    bAbandon = false;

    Interrupteurs interrupteurs{application, document};
    try {
        interrupteurs.Eteindre();
        bilan = TraiteEntites(document, segments, static_cast<int>(segments.size()) - 1, reglages);
    } catch (...) {
        interrupteurs.Rallumer(true);
        throw;
    }
    interrupteurs.Rallumer();
    fenetre.Label4("");
    bilan.esquisseSource = swSketchSel;
    return bilan;
}

tBilanSoudure CommandeSoudure(const Ref<IModelDoc2>& document, const std::string& profil) {
    document->FeatureManager()->EnableFeatureTree(false);
    tBilanSoudure bilan;
    try {
        bilan = ConstructionSoudee(document, profil);
    } catch (...) {
        // Put the feature tree back on; the first failure is what the user
        // sees, a failing restore is told on Memo2.
        try {
            document->FeatureManager()->EnableFeatureTree(true);
        } catch (const std::exception& e) {
            Form2().Memo2Ajouter(kTexteRetablissementImpossible + std::string(e.what()));
        }
        throw;
    }
    document->FeatureManager()->EnableFeatureTree(true);
    return bilan;
}

} // namespace kestrel
