#pragma once
// A main window for tests: records what the logic writes, answers message
// boxes from a script, and can press keys while messages are processed.

#include "entities/fctEntite.h"
#include "run/Fenetre.h"
#include "pipeline/fctChaine.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::test {

struct BoiteVue {
    std::string texte;
    TypeMessage type;
    std::vector<Bouton> boutons;
    Bouton parDefaut;
};

class FenetreFactice : public IFenetre {
  public:
    FenetreFactice() { InstallerFenetre(this); }
    ~FenetreFactice() override { InstallerFenetre(nullptr); }

    void Memo1Effacer() override { memo1.clear(); }
    void Memo1Ajouter(const std::string& l) override { memo1.push_back(l); }
    void Memo2Effacer() override { memo2.clear(); }
    void Memo2Ajouter(const std::string& l) override { memo2.push_back(l); }
    void Label4(const std::string& t) override { label4.push_back(t); }
    void ProgressBar1(int p) override { progression.push_back(p); }
    int TrackBar1Position() override { return trackBar1; }
    std::string Edit4Texte() override { return edit4; }
    void TraiterMessages() override {
        ++messagesTraites;
        if (pendantMessages) {
            pendantMessages(messagesTraites);
        }
    }
    Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                        const std::vector<Bouton>& boutons, Bouton parDefaut) override {
        boites.push_back({texte, type, boutons, parDefaut});
        if (reponses.empty()) {
            return parDefaut;
        }
        const Bouton r = reponses.front();
        reponses.pop_front();
        return r;
    }

    std::vector<std::string> memo1{""};
    std::vector<std::string> memo2{""};
    std::vector<std::string> label4;
    std::vector<int> progression;
    int trackBar1 = 2;
    std::string edit4;
    int messagesTraites = 0;
    // Called with the count of message processings so far: a test presses
    // Escape (bAbandon = true) at the moment it chooses.
    std::function<void(int)> pendantMessages;
    std::vector<BoiteVue> boites;
    std::deque<Bouton> reponses;
};

// Resets the process-wide state before and after each test.
struct EtatPropre {
    EtatPropre() { reinitialiser(); }
    ~EtatPropre() { reinitialiser(); }
    static void reinitialiser() {
        LibererEtatEntites();
        bAbandon = false;
    }
};

} // namespace kestrel::test
