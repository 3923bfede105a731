#include "cad/com.h"

#include <map>
#include <mutex>

namespace kestrel::cad {

namespace {

struct Registre {
    std::mutex verrou;
    std::map<std::string, FabriqueServeur> serveurs;
};

Registre& registre() {
    static Registre r;
    return r;
}

} // namespace

void EnregistrerServeur(const std::string& progId, FabriqueServeur fabrique) {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    r.serveurs[progId] = std::move(fabrique);
}

void RetirerServeur(const std::string& progId) {
    auto& r = registre();
    std::lock_guard<std::mutex> l(r.verrou);
    r.serveurs.erase(progId);
}

Objet CreerObjet(const std::string& progId) {
    FabriqueServeur fabrique;
    {
        auto& r = registre();
        std::lock_guard<std::mutex> l(r.verrou);
        auto it = r.serveurs.find(progId);
        if (it == r.serveurs.end()) {
            throw ErreurCom("Chaîne de classe non valide : \"" + progId +
                            "\" (aucun serveur d'automation enregistré sous ce nom)");
        }
        fabrique = it->second;
    }
    return fabrique();
}

} // namespace kestrel::cad
