/*
 * Stands in for the real view in memory: what the shell sends is appended to public lists or
 * counted, and a test reads these afterwards. Answers travel the other way, from fields the test
 * fills before the shell asks for them.
 */
#pragma once
// A view for the window's tests: records what the shell shows, answers message
// boxes and the file dialog from a script, and lets a test act (press a key,
// start a command) while the shell hands control to the message loop.

#include "app/ConversionBiArc.h"
#include "app/Vue.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::test {

struct BoiteAffichee {
    std::string texte;
    TypeMessage type;
    std::vector<Bouton> boutons;
    Bouton parDefaut;
};

class VueFactice : public IVue {
  public:
    explicit VueFactice(std::string repertoire) : repertoire_(std::move(repertoire)) {}

    // Refreshes are counted by control name, but only Label4 and ProgressBar1 keep their
    // successive values, in order.
    void Rafraichir(const EtatControle& c) override {
        ++rafraichis[c.nom];
        if (c.nom == "Label4") {
            label4.push_back(c.texte);
        } else if (c.nom == "ProgressBar1") {
            progression.push_back(c.position);
        }
    }
    void CurseurFenetre(Curseur c) override { curseurs.push_back(c); }
    Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                        const std::vector<Bouton>& boutons, Bouton parDefaut) override {
        boites.push_back({texte, type, boutons, parDefaut});
        // With reponses holding Oui then Non, the first box gets Oui, the second Non, and a third
        // falls back to its own parDefaut.
        if (reponses.empty()) {
            return parDefaut;
        }
        const Bouton r = reponses.front();
        reponses.pop_front();
        return r;
    }
    std::optional<std::string> DialogueOuverture(const EtatDialogue& d) override {
        dialogues.push_back(d);
        // The choice is not used up: later open dialogs get it too until the test changes it. Left
        // unset, it returns an empty optional.
        return fichierChoisi;
    }
    std::optional<std::string> DialogueEnregistrement(const EtatDialogue& d) override {
        dialoguesEnregistrement.push_back(d);
        return fichierEnregistre;
    }
    std::vector<EtatDialogue> dialoguesEnregistrement;
    std::optional<std::string> fichierEnregistre;
    char SeparateurDecimal() override { return separateurDecimal; }
    char separateurDecimal = '.';
    void TraiterMessages() override {
        // Counted before the callback runs, so the first call receives 1.
        ++messagesTraites;
        if (pendantMessages) {
            pendantMessages(messagesTraites);
        }
    }
    std::string RepertoireExecutable() override { return repertoire_; }
    // Records the delay and returns at once, so tests do not really wait.
    void Attendre(int ms) override { attentes.push_back(ms); }
    void FermerFenetre() override { ++fermetures; }
    int fermetures = 0;
    // Control returns to the caller here; a second call overwrites the first code, and an empty
    // codeSortie means no call was made.
    void TerminerProgramme(int code) override { codeSortie = code; }

    std::vector<std::string> Textes() const {
        std::vector<std::string> t;
        for (const auto& b : boites) {
            t.push_back(b.texte);
        }
        return t;
    }

    std::map<std::string, int> rafraichis;
    std::vector<std::string> label4;
    std::vector<int> progression;
    std::vector<Curseur> curseurs;
    std::vector<BoiteAffichee> boites;
    std::deque<Bouton> reponses;
    std::vector<EtatDialogue> dialogues;
    std::optional<std::string> fichierChoisi;
    int messagesTraites = 0;
    // Called at each message processing with the count so far.
    std::function<void(int)> pendantMessages;
    std::vector<int> attentes;
    std::optional<int> codeSortie;

  private:
    std::string repertoire_;
};

} // namespace kestrel::test
