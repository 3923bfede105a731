#include "pipeline/fctChaine.h"

#include "entities/fctEntite.h"
#include "pipeline/Fenetre.h"

#include <cmath>

namespace kestrel {

using namespace cad;

bool bAbandon = false;

Ref<ISketch> EsquisseSelectionnee(const Ref<ISelectionMgr>& selection,
                                  const Ref<ISketchManager>& sketchManager) {
    Ref<ISketch> resultat;
    const auto active = sketchManager->ActiveSketch();
    std::int32_t type = 0;
    if (!active) {
        type = selection->GetSelectedObjectType3(1, 0);
    }
    const Objet objet = selection->GetSelectedObject6(1, 0);
    if (type == code::kSelPointExterne || type == code::kSelPoint) {
        auto point = Caster<ISketchPoint>(objet);
        resultat = point ? point->GetSketch() : nullptr;
    } else if (type == code::kSelSegmentExterne || type == code::kSelSegment ||
               type == code::kSelTexteExterne || type == code::kSelTexte) {
        auto segment = Caster<ISketchSegment>(objet);
        resultat = segment ? segment->GetSketch() : nullptr;
    } else if (selection->GetSelectedObjectType3(1, -1) == code::kSelEsquisse) {
        auto fonction = Caster<IFeature>(objet);
        resultat = fonction ? Caster<ISketch>(fonction->GetSpecificFeature2()) : nullptr;
    } else {
        resultat = sketchManager->ActiveSketch();
    }
    return resultat;
}

void EditionEsquisse(const Ref<ISketchManager>& sketchManager, bool ouverture) {
    sketchManager->InsertSketch(true);
    sketchManager->SetAffichageImmediat(!ouverture);
    sketchManager->SetCreationDirecte(ouverture);
}

bool TestAbandon() {
    Form2().TraiterMessages();
    if (!bAbandon) {
        return false;
    }
    const Bouton reponse =
        Form2().BoiteMessage(kTexteConfirmationAbandon, TypeMessage::Avertissement,
                             {Bouton::Abandonner, Bouton::Ignorer}, Bouton::Ignorer);
    if (reponse == Bouton::Abandonner) {
        return true;
    }
    bAbandon = false;
    return false;
}

int NbBiArcs() {
    return Form2().TrackBar1Position() / 2;
}

int Pourcentage(int position, int dernier) {
    if (dernier == 0) {
        return 100;
    }
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(double(position * 100) / double(dernier)));
}

void TraiteEntites(const Ref<IModelDoc2>& swModel, const std::vector<Ref<ISketchSegment>>& segments,
                   int dernier) {
    auto sm = swModel->SketchManager();
    EditionEsquisse(sm, true);
    const auto esquisse = sm->ActiveSketch();
    swModel->ClearSelection2(true);
    tabEntite.clear();
    tabWeldment.clear();
    numEntite = -1;
    IFenetre& fenetre = Form2();
    fenetre.Memo1Effacer();
    for (int position = 0; position <= dernier; ++position) {
        const auto& segment = segments[position];
        if (segment->ConstructionGeometry()) {
            continue;
        }
        const std::int32_t type = segment->GetType();
        if (type < 0 || type > 7 || !((0x2F >> type) & 1)) {
            continue;
        }
        // Name and length are read before both registries grow, so that they
        // keep the same length even when the CAD system fails here.
        const std::string nom = segment->GetName();
        const double longueur = segment->GetLength();
        ++numEntite;
        tabEntite.push_back(CreerEntite(type, nom, longueur));
        tabWeldment.push_back(std::make_shared<tWeldmentComponent>());

        fenetre.ProgressBar1(Pourcentage(position, dernier));
        fenetre.Memo1Ajouter(" - Entité " + std::to_string(position) + " : " + nom);
        fenetre.Label4("- Entité n° " + std::to_string(position) + " / " + std::to_string(dernier));

        tabEntite.back()->DecodageEntite(swModel, esquisse, segment);
        if (TestAbandon()) {
            break;
        }
    }
    EditionEsquisse(sm, false);
}

} // namespace kestrel
