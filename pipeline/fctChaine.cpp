#include "pipeline/fctChaine.h"

#include "entities/fctEntite.h"
#include "entities/fctSpline.h"
#include "run/Fenetre.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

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

namespace {

// The sketch editing bracket, keeping count of which of its switches are in
// the run's position, so that a run that fails half-way puts back exactly what
// it changed in the CAD session and nothing more.
class Crochet {
  public:
    explicit Crochet(Ref<ISketchManager> sm) : sm_(std::move(sm)) {}

    void basculer(bool ouverture) {
        sm_->InsertSketch(true);
        edition_ = ouverture;
        sm_->SetAffichageImmediat(!ouverture);
        affichageCoupe_ = ouverture;
        sm_->SetCreationDirecte(ouverture);
        creationDirecte_ = ouverture;
    }

    // After a failure: closes the editing and restores the two creation
    // settings that are still in the run's position. Each step is tried on
    // its own; one that fails in turn is reported on Memo1 and must not hide
    // the run's own error, which the caller passes on.
    void retablir() noexcept {
        if (edition_) {
            essayer([&] { sm_->InsertSketch(true); });
        }
        if (affichageCoupe_) {
            essayer([&] { sm_->SetAffichageImmediat(true); });
        }
        if (creationDirecte_) {
            essayer([&] { sm_->SetCreationDirecte(false); });
        }
    }

  private:
    template <class F> static void essayer(F&& etape) noexcept {
        std::string echec;
        try {
            etape();
            return;
        } catch (const std::exception& e) {
            echec = e.what();
        } catch (...) {
            echec = "erreur inconnue";
        }
        try {
            Form2().Memo1Ajouter(std::string(kTexteRetablissementImpossible) + echec);
        } catch (...) {
            // No window to tell: the run's own error still reaches the user.
        }
    }

    Ref<ISketchManager> sm_;
    bool edition_ = false;
    bool affichageCoupe_ = false;
    bool creationDirecte_ = false;
};

} // namespace

void EditionEsquisse(const Ref<ISketchManager>& sketchManager, bool ouverture) {
    Crochet(sketchManager).basculer(ouverture);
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

namespace {

// The walk over the segments, inside the editing bracket.
void parcourir(const Ref<IModelDoc2>& swModel, const Ref<ISketchManager>& sm,
               const std::vector<Ref<ISketchSegment>>& segments, int dernier,
               const tReglagesPassage& reglages, tBilanPassage& bilan) {
    const auto esquisse = sm->ActiveSketch();
    bilan.esquisseCreee = esquisse;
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
        tabEntite.push_back(CreerEntite(type, nom, longueur, reglages));
        tabWeldment.push_back(std::make_shared<tWeldmentComponent>());
        tabWeldment.back()->gardeGeometrie = reglages.garderGeometrie;

        fenetre.ProgressBar1(Pourcentage(position, dernier));
        fenetre.Memo1Ajouter(" - Entité " + std::to_string(position) + " : " + nom);
        fenetre.Label4("- Entité n° " + std::to_string(position) + " / " + std::to_string(dernier));

        tabEntite.back()->DecodageEntite(swModel, esquisse, segment);
        if (TestAbandon()) {
            break;
        }
    }
}

// What the run created, read from its registries once it is over.
void dresserBilan(tBilanPassage& bilan) {
    double plusCourt = std::numeric_limits<double>::infinity();
    // One result per entity, made while every created segment is still held:
    // grown by doubling, the list would briefly hold twice its size.
    bilan.entites.reserve(std::min(tabEntite.size(), tabWeldment.size()));
    for (std::size_t i = 0; i < tabEntite.size() && i < tabWeldment.size(); ++i) {
        tResultatEntite r;
        r.nom = tabEntite[i]->entName;
        r.type = tabEntite[i]->entType;
        r.crees = {tabWeldment[i], &tabWeldment[i]->wldSegment};
        bilan.nbSegmentsCrees += std::size_t(std::count_if(
            r.crees->begin(), r.crees->end(), [](const auto& s) { return s != nullptr; }));
        const auto* spline = dynamic_cast<const tSpline*>(tabEntite[i].get());
        if (spline && !spline->splEchec.empty()) {
            r.echec = spline->splEchec;
            ++bilan.nbNonConverties;
        }
        if (spline && !spline->Chaine().elements.empty()) {
            const tChaineArcs& c = spline->Chaine();
            r.ajustement = std::make_shared<const tAjustementEntite>(tAjustementEntite{
                .nbElementsChaine = c.elements.size(),
                .ecartCertifie = c.ecartMax,
                .plusCourt = c.plusCourt,
                .nbCourts = c.nbCourts,
                .nbSousRayonMin = c.nbSousRayonMin,
                .rayonMinChaine = c.rayonMinChaine,
                .nbSurRayonMax = c.nbSurRayonMax,
                .pointSerre = c.pointSerre,
                .rayonSerre = c.rayonSerre,
                .ecartRayonMin = c.ecartRayonMin,
            });
            bilan.nbSousRayonMin += c.nbSousRayonMin;
            if (c.nbTronconsRayonMin > 0) {
                ++bilan.nbHorsToleranceRayonMin;
                bilan.ecartRayonMin = std::max(bilan.ecartRayonMin, c.ecartRayonMin);
            }
            bilan.nbSurRayonMax += c.nbSurRayonMax;
            ++bilan.nbSplinesAjustees;
            bilan.nbElementsAjustes += c.elements.size();
            bilan.nbCourts += c.nbCourts;
            bilan.ecartCertifie = std::max(bilan.ecartCertifie, c.ecartMax);
            plusCourt = std::min(plusCourt, c.plusCourt);
        }
        bilan.entites.push_back(std::move(r));
    }
    bilan.plusCourt = bilan.nbSplinesAjustees > 0 ? plusCourt : 0.0;
}

} // namespace

tBilanPassage TraiteEntites(const Ref<IModelDoc2>& swModel,
                            const std::vector<Ref<ISketchSegment>>& segments, int dernier,
                            const tReglagesPassage& reglages) {
    auto sm = swModel->SketchManager();
    Crochet crochet(sm);
    tBilanPassage bilan;
    bilan.reglages = reglages;
    try {
        crochet.basculer(true);
        parcourir(swModel, sm, segments, dernier, reglages, bilan);
        crochet.basculer(false);
    } catch (...) {
        // The user goes on working in the CAD session: never leave the sketch
        // open for editing with the bulk-creation settings on.
        crochet.retablir();
        throw;
    }
    dresserBilan(bilan);
    return bilan;
}

} // namespace kestrel
