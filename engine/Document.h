#pragma once
// A part document of the stand-in engine: its features, selection and editing state.

#include "engine/Esquisse.h"
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrel::engine {

struct ElementSelection {
    Objet objet;
    std::int32_t marque;
};

class Document final : public IModelDoc2, public std::enable_shared_from_this<Document> {
  public:
    Document(std::shared_ptr<Moteur> m, std::int32_t type, std::string chemin)
        : m_(std::move(m)), type_(type), chemin_(std::move(chemin)) {}

    Ref<ISelectionMgr> SelectionManager() override;
    Ref<ISketchManager> SketchManager() override;
    Ref<IFeatureManager> FeatureManager() override;
    Ref<IModelDocExtension> Extension() override;
    void ClearSelection2(bool tout) override;
    std::string GetTitle() override;
    Ref<IFeature> FirstFeature() override;

    // Builder and inspection API (not journaled).
    std::shared_ptr<Esquisse> NouvelleEsquisse(const std::string& nom = "");
    // The three planes of a part made from a template (front, top, right).
    void AjouterPlansPrincipaux();
    std::shared_ptr<PlanReference> NouveauPlan(const Plan& plan);
    // The feature after `f` (empty after the last), and `f` itself shared.
    std::shared_ptr<FonctionBase> FonctionApres(const FonctionBase* f) const;
    std::shared_ptr<FonctionBase> Partagee(const FonctionBase* f) const;
    // The title of a document that has no file yet.
    std::string titre;
    // The title GetTitle gives: `titre`, or the file's name.
    std::string Titre() const;
    std::shared_ptr<Esquisse> EsquisseNommee(const std::string& nom) const;
    // Renames a feature; raises std::invalid_argument when the name is taken.
    void RenommerFonction(FonctionBase& f, const std::string& nom);
    // Saves the document through the format registered for the path's
    // extension (see Format.h); raises ErreurAutomation when there is none.
    void EnregistrerSous(const std::string& chemin) const;
    // Entities of the file that could not be opened, one message each.
    std::vector<std::string> refus;
    // What the format the document was opened from keeps to write the file
    // back; null for a new document.
    std::shared_ptr<const OrigineFichier> origine;
    std::vector<std::shared_ptr<Esquisse>> Esquisses() const;
    std::vector<std::shared_ptr<MembreStructurel>> Membres() const;
    const std::vector<std::shared_ptr<FonctionBase>>& Fonctions() const { return fonctions_; }
    void Selectionner(const Objet& objet, std::int32_t marque = 0);
    const std::vector<ElementSelection>& Selection() const { return selection_; }
    // The selection type code the engine reports for an object now.
    std::int32_t CodeSelection(const Objet& objet) const;
    std::int32_t Type() const { return type_; }
    const std::string& Chemin() const { return chemin_; }
    Moteur& moteur() const { return *m_; }
    std::shared_ptr<Moteur> moteurPartage() const { return m_; }

    // State that the managers act on.
    std::shared_ptr<Esquisse> active;
    bool affichageImmediat = true;
    bool creationDirecte = false;
    bool arbreActif = true;
    bool fenetreArbreActive = true;
    std::string NomUnique(const std::string& base);
    void AjouterFonction(std::shared_ptr<FonctionBase> f);
    std::vector<ElementSelection> selection_;

  private:
    // Whether a feature other than `sauf` already bears this name.
    bool NomPris(const std::string& nom, const FonctionBase* sauf = nullptr) const;

    std::shared_ptr<Moteur> m_;
    std::int32_t type_;
    std::string chemin_;
    std::vector<std::shared_ptr<FonctionBase>> fonctions_;
    std::map<std::string, int> compteurs_;
    // The features by name, so that finding or checking a name does not
    // walk them all (a drawing may have a hundred thousand layers): for each
    // name, the position of its first feature and how many bear it; and the
    // position of each feature.
    struct Porteurs {
        std::size_t premiere = 0, nombre = 0;
    };
    std::unordered_map<std::string, Porteurs> parNom_;
    std::unordered_map<const FonctionBase*, std::size_t> positions_;
    void noterNom(std::size_t position);
    void oublierNom(std::size_t position);
};

} // namespace kestrel::engine
