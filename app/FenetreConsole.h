#pragma once
// The main window's seam on a terminal: the lists go to standard output,
// progress and message boxes to standard error.

#include "run/Fenetre.h"

#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>

namespace kestrel {

class FenetreConsole : public IFenetre {
  public:
    // `progression`: whether standard error is a terminal; progress is never
    // written anywhere else (a pipe or a file gets only the messages). It
    // shows once the run has lasted `delai`, then at most once per
    // `intervalle`, on one line rewritten in place.
    FenetreConsole(std::string direction, bool progression, std::ostream& erreurs = std::cerr,
                   std::chrono::milliseconds delai = std::chrono::seconds(2),
                   std::chrono::milliseconds intervalle = std::chrono::milliseconds(250))
        : direction_(std::move(direction)), progression_(progression), erreurs_(erreurs),
          delai_(delai), intervalle_(intervalle), debut_(std::chrono::steady_clock::now()) {}
    ~FenetreConsole() override;

    void Memo1Effacer() override {}
    void Memo1Ajouter(const std::string& ligne) override;
    void Memo2Effacer() override {}
    void Memo2Ajouter(const std::string& ligne) override;
    void Label4(const std::string&) override {}
    void ProgressBar1(int position) override;
    // The converter's settings go to the run as values, not through a track bar.
    int TrackBar1Position() override { return 0; }
    std::string Edit4Texte() override { return direction_; }
    void TraiterMessages() override {}
    Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                        const std::vector<Bouton>& boutons, Bouton parDefaut) override;
    // The sketch being converted, from 1 to `total`.
    void Esquisse(std::size_t numero, std::size_t total);
    // The drawings of a batch: `faits` of `total` finished, `echecs` of them
    // failed.
    void Dessins(std::size_t faits, std::size_t total, std::size_t echecs);
    // Wipes the progress line, if one is shown.
    void FinProgression();

  private:
    void afficher();
    std::string direction_;
    bool progression_;
    std::ostream& erreurs_;
    std::chrono::milliseconds delai_, intervalle_;
    std::chrono::steady_clock::time_point debut_, dernier_{};
    std::size_t esquisse_ = 0, esquisses_ = 0;
    std::size_t dessinsFaits_ = 0, dessins_ = 0, echecs_ = 0;
    int position_ = 0;
    bool affichee_ = false, dejaAffichee_ = false;
    std::size_t longueur_ = 0; // of the line shown
};

} // namespace kestrel
