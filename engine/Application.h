#pragma once
// The application object of the stand-in engine, and its registration as
// the automation server of the supported CAD releases.

#include "engine/Document.h"
#include <array>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::engine {

class Application final : public ISldWorks, public std::enable_shared_from_this<Application> {
  public:
    Application();

    Objet ActiveDoc() override;
    void SetVisible(bool visible) override;
    bool Visible() override;
    void SetFrameLeft(std::int32_t v) override;
    void SetFrameTop(std::int32_t v) override;
    void SetFrameWidth(std::int32_t v) override;
    void SetFrameHeight(std::int32_t v) override;
    void SetFrameState(std::int32_t v) override;
    std::int32_t FrameLeft() override;
    std::int32_t FrameTop() override;
    std::int32_t FrameWidth() override;
    std::int32_t FrameHeight() override;
    std::int32_t FrameState() override;
    void SetUserPreferenceToggle(std::int32_t preference, bool actif) override;
    bool GetUserPreferenceToggle(std::int32_t preference) override;
    Ref<IModelDoc2> OpenDoc6(const std::string& chemin, std::int32_t type, std::int32_t options,
                             const std::string& configuration, std::int32_t& erreurs,
                             std::int32_t& avertissements) override;
    std::string RevisionNumber() override;
    std::string GetUserPreferenceStringValue(std::int32_t preference) override;
    Ref<IModelDoc2> NewDocument(const std::string& modele, std::int32_t format, double largeur,
                                double hauteur) override;
    void QuitDoc(const std::string& titre) override;

    // The part template the engine knows (the default part template).
    static constexpr const char* kModelePiece = "Modeles/Piece.prtdot";

    // Builder and inspection API.
    Moteur& moteur() { return *m_; }
    // A new open document, made the active one.
    std::shared_ptr<Document> NouveauDocument(std::int32_t type = code::kDocPiece,
                                              const std::string& chemin = "");
    // A document that OpenDoc6 will open from `chemin`.
    std::shared_ptr<Document> PreparerDocument(const std::string& chemin,
                                               std::int32_t type = code::kDocPiece);
    void Activer(const std::shared_ptr<Document>& doc) { actif_ = doc; }
    // Where OpenDoc6 reports why it could not open a document (standard error
    // unless redirected).
    void SetSortieErreurs(std::ostream* sortie) { sortieErreurs_ = sortie; }
    const std::string& DerniereErreur() const { return derniereErreur_; }

  private:
    std::shared_ptr<Moteur> m_;
    std::vector<std::shared_ptr<Document>> ouverts_;
    std::map<std::string, std::shared_ptr<Document>> fichiers_;
    std::shared_ptr<Document> actif_;
    bool visible_ = false;
    std::array<std::int32_t, 5> cadre_{};
    std::map<std::int32_t, bool> preferences_;
    std::ostream* sortieErreurs_;
    std::string derniereErreur_;
    int nouveaux_ = 0;
};

// Registers `app` as the automation server of every supported CAD release
// ("SldWorks.application.25" to ".31").
void EnregistrerServeurs(const std::shared_ptr<Application>& app);
void RetirerServeurs();

} // namespace kestrel::engine
