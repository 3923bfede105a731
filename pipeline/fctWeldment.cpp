#include "pipeline/fctWeldment.h"
#include "base/Chemin.h"

#include "entities/fctEntite.h"
#include "pipeline/fctChaine.h"
#include "run/Fenetre.h"

#include <filesystem>

namespace kestrel {

using namespace cad;

tBilanSoudure ConstructionSoudee(const Ref<IModelDoc2>& swModel, const std::string& profil) {
    IFenetre& fenetre = Form2();
    tBilanSoudure bilan;
    // A folder is no profile file (the window's default profile path is one):
    // refuse it here rather than let the CAD system fail on it later.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(base::CheminNatif(profil), ec)) {
        fenetre.BoiteMessage(kTexteProfilIntrouvable + profil + ")", TypeMessage::Avertissement,
                             {Bouton::OK}, Bouton::OK);
        return bilan;
    }
    bilan.construite = true;
    fenetre.Memo2Effacer();
    const int nombre = static_cast<int>(tabWeldment.size());
    for (int index = 0; index < nombre; ++index) {
        const auto& composant = *tabWeldment[index];
        // A creation that gave nothing left an empty element: there is nothing
        // to select or to follow there.
        Tableau segments;
        for (const auto& s : composant.wldSegment) {
            if (s) {
                segments.push_back(s);
            }
        }
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            Caster<ISketchSegment>(*it)->Select4(true, nullptr);
        }
        auto groupe = swModel->FeatureManager()->CreateStructuralMemberGroup();
        swModel->ClearSelection2(true);
        groupe->SetSegments(segments);
        swModel->Extension()->SelectByID2(fenetre.Edit4Texte(), "EXTSKETCHSEGMENT", 0.0, 0.0, 0.0,
                                          false, 0, nullptr, 0);
        const Objet direction = swModel->SelectionManager()->GetSelectedObject6(1, 0);
        groupe->SetSegmentDirection(direction);
        groupe->SetTypeTraitementCoin(2);
        groupe->SetTraitementCoin(true);
        groupe->SetAxeAlignement(1);
        groupe->SetEcartDansGroupe(0.0);
        groupe->SetEcartAutresGroupes(0.0);
        groupe->SetAngle(0.0);
        const Tableau groupes{groupe};
        auto fonction =
            swModel->FeatureManager()->InsertStructuralWeldment4(profil, 1, true, groupes);
        swModel->ClearSelection2(true);
        if (fonction) {
            tMembreCree membre{fonction, {}, {}};
            for (const auto& s : segments) {
                membre.segments.push_back(Caster<ISketchSegment>(s));
            }
            // The geometry goes with the segments only when each has its own:
            // a component whose segments were recorded otherwise has none.
            if (composant.wldGeometrie.size() == segments.size()) {
                membre.elements = composant.wldGeometrie;
            }
            bilan.membres.push_back(std::move(membre));
        }

        fenetre.ProgressBar1(Pourcentage(index, nombre - 1));
        fenetre.Memo2Ajouter("    - Elément " + std::to_string(index) + " : " +
                             (fonction ? fonction->Name() : std::string(kTexteAucuneFonction)));
        fenetre.Label4(" Elémént soudé n° " + std::to_string(index) + " / " +
                       std::to_string(nombre - 1));
        if (TestAbandon()) {
            break;
        }
    }
    return bilan;
}

} // namespace kestrel
