#include "app/FenetreConsole.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace kestrel {

FenetreConsole::~FenetreConsole() {
    FinProgression();
}

void FenetreConsole::Memo1Ajouter(const std::string& ligne) {
    std::cout << ligne << '\n';
}

void FenetreConsole::Memo2Ajouter(const std::string& ligne) {
    std::cout << ligne << '\n';
}

void FenetreConsole::ProgressBar1(int position) {
    position_ = position;
    afficher();
}

void FenetreConsole::Esquisse(std::size_t numero, std::size_t total) {
    esquisse_ = numero;
    esquisses_ = total;
    position_ = 0;
    afficher();
}

void FenetreConsole::Dessins(std::size_t faits, std::size_t total, std::size_t echecs) {
    dessinsFaits_ = faits;
    dessins_ = total;
    echecs_ = echecs;
    afficher();
}

void FenetreConsole::afficher() {
    if (!progression_) {
        return;
    }
    // A short run shows nothing; a long one a few lines a second at most,
    // not one per entity.
    const auto maintenant = std::chrono::steady_clock::now();
    if (maintenant - debut_ < delai_ || (dejaAffichee_ && maintenant - dernier_ < intervalle_)) {
        return;
    }
    dernier_ = maintenant;
    affichee_ = dejaAffichee_ = true;
    std::string ligne = "Progression : ";
    if (dessins_ > 0) {
        // A batch: its drawings run in processes of their own, which show
        // nothing; their count is the progress.
        ligne += "dessins " + std::to_string(dessinsFaits_) + " / " + std::to_string(dessins_) +
                 ", " + std::to_string(echecs_) + " échec(s)";
    } else if (esquisses_ > 0) {
        ligne +=
            "esquisse " + std::to_string(esquisse_) + " / " + std::to_string(esquisses_) + ", ";
    }
    if (dessins_ == 0) {
        ligne += "entités " + std::to_string(position_) + " %";
    }
    // Blanks over what is left of a longer line before.
    const std::size_t longueur = ligne.size();
    ligne.resize(std::max(longueur, longueur_), ' ');
    longueur_ = longueur;
    erreurs_ << '\r' << ligne << std::flush;
}

void FenetreConsole::FinProgression() {
    // The line is wiped, not ended: what the converter prints next takes its
    // place, and no trace of the progress stays on the terminal.
    if (affichee_) {
        erreurs_ << '\r' << std::string(longueur_, ' ') << '\r' << std::flush;
        affichee_ = false;
        longueur_ = 0;
    }
}

Bouton FenetreConsole::BoiteMessage(const std::string& texte, TypeMessage,
                                    const std::vector<Bouton>&, Bouton parDefaut) {
    FinProgression();
    erreurs_ << texte << '\n';
    return parDefaut;
}

} // namespace kestrel
