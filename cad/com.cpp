/*
 * Keeps one process-wide registry of server factories and noted readings, and creates application
 * objects from it. Every access to the registry takes its mutex. Creation looks for a factory in
 * the process first, then on Windows asks the system; elsewhere an unknown identifier raises an
 * ErreurCom.
 */
#include "cad/com.h"

#ifdef _WIN32
#include "cad/automation/Liaison.h"
#endif

#include <cstdio>
#include <map>
#include <mutex>

namespace kestrel::cad {

namespace {

struct Registre {
    std::mutex verrou;
    std::map<std::string, FabriqueServeur> serveurs;
    std::vector<std::pair<std::string, std::string>> lectures;
};

Registre& registre() {
    // Built on first use, so registration also works during static initialisation of other source
    // files.
    static Registre r;
    return r;
}

} // namespace

void EnregistrerServeur(const std::string& progId, FabriqueServeur fabrique) {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    // Registering an identifier again replaces its factory.
    r.serveurs[progId] = std::move(fabrique);
}

void NoterLecture(const std::string& sujet, const std::string& lecture) {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    // A linear search keeps subjects in the order first noted; a repeated subject changes only its
    // value.
    for (auto& [s, v] : r.lectures) {
        if (s == sujet) {
            v = lecture;
            return;
        }
    }
    r.lectures.emplace_back(sujet, lecture);
}

std::vector<std::pair<std::string, std::string>> LecturesNotees() {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    return r.lectures;
}

void OublierLectures() {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    r.lectures.clear();
}

void RetirerServeur(const std::string& progId) {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    r.serveurs.erase(progId);
}

std::string TexteEchecCreation(std::uint32_t code, const std::string& progId) {
    const std::string nom = "\"" + progId + "\"";
    switch (code) {
    case codeCom::kIdentifiantInconnu:
        return "Chaîne de classe non valide : " + nom +
               " (aucun serveur d'automation enregistré sous ce nom)";
    case codeCom::kClasseNonEnregistree:
        return "Classe non enregistrée : le serveur d'automation " + nom +
               " n'est pas installé sur cet ordinateur";
    case codeCom::kEchecLancementServeur:
        return "Le serveur d'automation " + nom + " n'a pas pu démarrer";
    default: {
        char hex[16];
        // Eight padded digits: code 5 prints as 0x00000005, which fits the buffer.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        return "Création de l'objet " + nom + " impossible (erreur " + hex + ")";
    }
    }
}

Objet CreerObjet(const std::string& progId) {
    FabriqueServeur fabrique;
    {
        auto& r = registre();
        std::lock_guard<std::mutex> l(r.verrou);
        auto it = r.serveurs.find(progId);
        if (it != r.serveurs.end()) {
            // The factory is copied under the lock and called after its release, so it may itself
            // use the registry; the mutex is not recursive.
            fabrique = it->second;
        }
    }
    // An empty factory counts as not registered.
    if (fabrique) {
        return fabrique();
    }
#ifdef _WIN32
    // Not served inside the process: the system's registry of automation
    // servers, where the CAD program is installed.
    return automation::CreerApplication(progId);
#else
    throw ErreurCom(TexteEchecCreation(codeCom::kIdentifiantInconnu, progId),
                    codeCom::kIdentifiantInconnu);
#endif
}

} // namespace kestrel::cad
