#pragma once
// The main window's seam on a terminal: the lists go to standard output,
// progress and message boxes to standard error.

#include "run/Fenetre.h"

#include <string>

namespace kestrel {

class FenetreConsole : public IFenetre {
  public:
    FenetreConsole(std::string direction, bool progression)
        : direction_(std::move(direction)), progression_(progression) {}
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
    void FinProgression();

  private:
    std::string direction_;
    bool progression_;
    int derniere_ = -1;
};

} // namespace kestrel
