#pragma once
// The narrow seam between the conversion logic and the main window: exactly
// the controls the logic writes and reads, the processing of pending window
// messages, and modal message boxes. The application shell implements it over
// the real window; tests implement it with a recorder.

#include <string>
#include <vector>

namespace kestrel {

// Sans: a plain box without an icon.
enum class TypeMessage { Avertissement, Information, Erreur, Confirmation, Sans };
// Aucun: the box was closed without a button.
enum class Bouton { Aucun, OK, Oui, Non, Abandonner, Ignorer, Annuler };

class IFenetre {
  public:
    virtual ~IFenetre() = default;
    virtual void Memo1Effacer() = 0;
    virtual void Memo1Ajouter(const std::string& ligne) = 0;
    virtual void Memo2Effacer() = 0;
    virtual void Memo2Ajouter(const std::string& ligne) = 0;
    virtual void Label4(const std::string& texte) = 0;
    virtual void ProgressBar1(int position) = 0;
    virtual int TrackBar1Position() = 0;
    virtual std::string Edit4Texte() = 0;
    // Lets the window handle the messages waiting in its queue (key presses
    // among them) and returns.
    virtual void TraiterMessages() = 0;
    // Modal box; returns the button the user chose.
    virtual Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                                const std::vector<Bouton>& boutons, Bouton parDefaut) = 0;
};

// The main window as the logic sees it. Raises std::logic_error when no
// window is installed.
IFenetre& Form2();
void InstallerFenetre(IFenetre* fenetre);

} // namespace kestrel
