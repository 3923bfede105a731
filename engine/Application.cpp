// The application object of the stand-in engine.
#include "engine/Application.h"
#include "base/Chemin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <iostream>

namespace kestrel::engine {

namespace {

// Why `chemin` cannot be opened as a document's file: what is there when it
// is not a regular file (a folder, a pipe, a device), or that nothing is.
// Empty for a regular file.
std::string natureNonFichier(const std::string& chemin) {
    namespace fs = std::filesystem;
    // With the error code argument, fs::status does not throw for a missing path, so absence falls
    // through the tests below and leaves `quoi` null.
    std::error_code ec;
    const auto etat = fs::status(base::CheminNatif(chemin), ec);
    if (fs::is_regular_file(etat)) {
        return "";
    }
    // The specific kinds are tested first and fs::exists last, because a folder or a pipe exists
    // too and would otherwise get the general wording.
    const char* quoi = fs::is_directory(etat) ? "c'est un dossier"
                       : fs::is_fifo(etat)    ? "c'est un tube (FIFO)"
                       : fs::is_character_file(etat) || fs::is_block_file(etat)
                           ? "c'est un périphérique"
                       : fs::is_socket(etat) ? "c'est une socket"
                       : fs::exists(etat)    ? "ce n'est pas un fichier ordinaire"
                                             : nullptr;
    if (!quoi) {
        return "Impossible d'ouvrir le document, fichier introuvable : " + chemin;
    }
    return "Impossible d'ouvrir le document, " + std::string(quoi) +
           " et non un fichier : " + chemin;
}

} // namespace

// The error stream is held by address and not owned: a stream given later to SetSortieErreurs must
// outlive its use here, and a null one silences the reports.
Application::Application() : m_(std::make_shared<Moteur>()), sortieErreurs_(&std::cerr) {}

// Null before a document is opened or created, and again once QuitDoc closes the active one, since
// closing does not activate another.
Objet Application::ActiveDoc() {
    m_->Entrer("ActiveDoc");
    return actif_;
}

void Application::SetVisible(bool visible) {
    m_->Entrer("Visible", visible);
    visible_ = visible;
}
bool Application::Visible() {
    return visible_;
}

// The five frame values share `cadre_`: 0 left, 1 top, 2 width, 3 height, 4 state. A setter and
// its getter must use the same slot. Values are stored unchecked and read 0 until set.
void Application::SetFrameLeft(std::int32_t v) {
    m_->Entrer("FrameLeft", v);
    cadre_[0] = v;
}
void Application::SetFrameTop(std::int32_t v) {
    m_->Entrer("FrameTop", v);
    cadre_[1] = v;
}
void Application::SetFrameWidth(std::int32_t v) {
    m_->Entrer("FrameWidth", v);
    cadre_[2] = v;
}
void Application::SetFrameHeight(std::int32_t v) {
    m_->Entrer("FrameHeight", v);
    cadre_[3] = v;
}
void Application::SetFrameState(std::int32_t v) {
    m_->Entrer("FrameState", v);
    cadre_[4] = v;
}
std::int32_t Application::FrameLeft() {
    return cadre_[0];
}
std::int32_t Application::FrameTop() {
    return cadre_[1];
}
std::int32_t Application::FrameWidth() {
    return cadre_[2];
}
std::int32_t Application::FrameHeight() {
    return cadre_[3];
}
std::int32_t Application::FrameState() {
    return cadre_[4];
}

void Application::SetUserPreferenceToggle(std::int32_t preference, bool actif) {
    m_->Entrer("SetUserPreferenceToggle", preference, actif);
    preferences_[preference] = actif;
}

bool Application::GetUserPreferenceToggle(std::int32_t preference) {
    m_->Entrer("GetUserPreferenceToggle", preference);
    auto it = preferences_.find(preference);
    // A preference that was not set reads as true; after SetUserPreferenceToggle(7, false), asking
    // for 7 gives false.
    return it == preferences_.end() ? true : it->second;
}

Ref<IModelDoc2> Application::OpenDoc6(const std::string& chemin, std::int32_t type,
                                      std::int32_t options, const std::string& configuration,
                                      std::int32_t& erreurs, std::int32_t& avertissements) {
    // Two routes follow: a document registered by PreparerDocument is served from memory,
    // otherwise a registered format reads the file. `options` and `configuration` are only passed
    // to Entrer and do not change the result.
    m_->Entrer("OpenDoc6", chemin, type, options, configuration);
    // Error codes as the CAD system reports them: 1 generic, 2 file not found.
    avertissements = 0;
    // Returning nullptr lets each failure be written as `return echec(...)`. A failure leaves the
    // open list and the active document as they were, and its text stays in `derniereErreur_`
    // until the next failure.
    auto echec = [&](std::int32_t code, const std::string& texte) {
        erreurs = code;
        derniereErreur_ = texte;
        if (sortieErreurs_) {
            *sortieErreurs_ << texte << '\n';
        }
        return nullptr;
    };
    auto it = fichiers_.find(chemin);
    // The format is looked up only when the path was not prepared, so a prepared document wins
    // even if its extension has a format.
    const FormatEnregistre* format = it == fichiers_.end() ? m_->FormatDe(chemin) : nullptr;
    if (format) {
        // Tested before the type, so a folder gives code 2 even when the requested type is wrong
        // as well.
        const std::string pasUnFichier = natureNonFichier(chemin);
        if (!pasUnFichier.empty()) {
            return echec(2, pasUnFichier);
        }
        if (type != code::kDocPiece) {
            return echec(1, "Un dessin DXF s'ouvre comme une pièce : " + chemin);
        }
        LectureDocument lecture;
        // Only ErreurAutomation becomes code 1; another exception type leaves OpenDoc6 uncaught.
        try {
            lecture = format->format->Ouvrir(m_, chemin);
        } catch (const ErreurAutomation& e) {
            return echec(1, e.what());
        }
        for (const auto& r : lecture.refus) {
            if (sortieErreurs_) {
                *sortieErreurs_ << r << '\n';
            }
        }
        // Refused entities do not stop the opening: with three of them the caller gets the
        // document, `erreurs` 0 and `avertissements` 3.
        lecture.document->refus = lecture.refus;
        erreurs = 0;
        avertissements = static_cast<std::int32_t>(lecture.refus.size());
        auto& doc = *lecture.document;
        // A selection made by the reader is kept, and the test for an empty list must come before
        // front().
        if (format->options.selectionnerPremiereEsquisse && doc.Selection().empty() &&
            !doc.Esquisses().empty()) {
            doc.Selectionner(doc.Esquisses().front());
        }
        ouverts_.push_back(lecture.document);
        actif_ = lecture.document;
        return lecture.document;
    }
    if (it == fichiers_.end()) {
        const std::string pasUnFichier = natureNonFichier(chemin);
        return echec(2, pasUnFichier.empty()
                            ? "Impossible d'ouvrir le document, fichier introuvable : " + chemin
                            : pasUnFichier);
    }
    if (type != it->second->Type()) {
        return echec(1, "Impossible d'ouvrir le document, type de document incorrect (" +
                            std::to_string(type) + ") : " + chemin);
    }
    erreurs = 0;
    auto doc = it->second;
    // Opening a prepared document again only makes it active. A second entry would leave it in the
    // list after one QuitDoc.
    if (std::find(ouverts_.begin(), ouverts_.end(), doc) == ouverts_.end()) {
        ouverts_.push_back(doc);
    }
    actif_ = doc;
    return doc;
}

// The release of the newest CAD program the engine stands in for.
std::string Application::RevisionNumber() {
    m_->Entrer("RevisionNumber");
    return "31.0.0";
}

std::string Application::GetUserPreferenceStringValue(std::int32_t preference) {
    m_->Entrer("GetUserPreferenceStringValue", preference);
    return preference == code::kModelePieceParDefaut ? kModelePiece : "";
}

// A part from the engine's one template: its three planes, no file yet.
Ref<IModelDoc2> Application::NewDocument(const std::string& modele, std::int32_t format,
                                         double largeur, double hauteur) {
    m_->Entrer("NewDocument", modele, format, largeur, hauteur);
    // The name must match exactly; otherwise nothing is created and the title number is not used
    // up.
    if (modele != kModelePiece) {
        return nullptr;
    }
    auto doc = NouveauDocument(code::kDocPiece);
    // Incremented before use, so the first title is "Pièce1". Closing a document does not free its
    // number.
    doc->titre = "Pièce" + std::to_string(++nouveaux_);
    doc->AjouterPlansPrincipaux();
    return doc;
}

// Closes the first open document with this title and does nothing when there is none. A prepared
// document stays in `fichiers_` and can be opened again.
void Application::QuitDoc(const std::string& titre) {
    m_->Entrer("QuitDoc", titre);
    for (auto it = ouverts_.begin(); it != ouverts_.end(); ++it) {
        if ((*it)->Titre() == titre) {
            // Compared before the erase, which invalidates `it`; the return then leaves the loop
            // without advancing it.
            if (actif_ == *it) {
                actif_ = nullptr;
            }
            ouverts_.erase(it);
            return;
        }
    }
}

// The document is not added to `fichiers_`, so giving it a path does not make OpenDoc6 find it
// there.
std::shared_ptr<Document> Application::NouveauDocument(std::int32_t type,
                                                       const std::string& chemin) {
    auto doc = std::make_shared<Document>(m_, type, chemin);
    ouverts_.push_back(doc);
    actif_ = doc;
    return doc;
}

// Registers without opening or activating. Preparing the same path again replaces the earlier
// document for later openings.
std::shared_ptr<Document> Application::PreparerDocument(const std::string& chemin,
                                                        std::int32_t type) {
    auto doc = std::make_shared<Document>(m_, type, chemin);
    fichiers_[chemin] = doc;
    return doc;
}

void EnregistrerServeurs(const std::shared_ptr<Application>& app) {
    // Both ends are included, giving seven names for one shared object. The captured pointer keeps
    // the application alive as long as a registered function exists.
    for (int version = 25; version <= 31; ++version) {
        EnregistrerServeur("SldWorks.application." + std::to_string(version),
                           [app]() -> Objet { return app; });
    }
}

void RetirerServeurs() {
    // Must cover the same range as EnregistrerServeurs, or a name would stay registered.
    for (int version = 25; version <= 31; ++version) {
        RetirerServeur("SldWorks.application." + std::to_string(version));
    }
}

} // namespace kestrel::engine
