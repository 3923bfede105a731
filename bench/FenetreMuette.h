#pragma once
// A main window that shows nothing, for benchmarks: the track bar at a chosen
// position, every message box answered with its default button.

#include "run/Fenetre.h"

namespace kestrel::bench {

class FenetreMuette : public IFenetre {
  public:
    explicit FenetreMuette(int reglette) : reglette_(reglette) {}
    void Memo1Effacer() override {}
    void Memo1Ajouter(const std::string&) override {}
    void Memo2Effacer() override {}
    void Memo2Ajouter(const std::string&) override {}
    void Label4(const std::string&) override {}
    void ProgressBar1(int) override {}
    int TrackBar1Position() override { return reglette_; }
    std::string Edit4Texte() override { return {}; }
    void TraiterMessages() override {}
    Bouton BoiteMessage(const std::string&, TypeMessage, const std::vector<Bouton>&,
                        Bouton d) override {
        return d;
    }

  private:
    int reglette_;
};

} // namespace kestrel::bench
