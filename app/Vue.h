#pragma once
// The narrow seam between the main window's behaviour (TForm2, toolkit-neutral)
// and whatever puts it on a screen. The shell calls the view; the view calls the
// shell's handlers (FormCreate, BitBtn3MouseUp, FormKeyPress, ...) when the user
// acts, and writes what the user typed or chose straight into the controls'
// state before calling them:
//   - edits (Edit1, Edit3, Edit4): `texte` on every change of the text;
//   - ComboBox1: `selection` when the user picks an item;
//   - TrackBar1: `position` when the thumb moves (the native control keeps it
//     within its range), then TrackBar1Change();
//   - Memo1, Memo2: `lignes` when the user edits them (they are editable).
// Every modal question (message boxes, the file-open dialog) goes through this
// seam, so tests answer them.

#include "app/Controles.h"
#include "run/Fenetre.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrel {

class IVue {
  public:
    virtual ~IVue() = default;

    // The shell changed this control's state: show it as it now is. For the
    // memos, lines are only ever appended or all cleared, so a view may append
    // the lines beyond those it already shows unless the count went down.
    virtual void Rafraichir(const EtatControle& controle) = 0;
    // The main window's own mouse cursor.
    virtual void CurseurFenetre(Curseur curseur) = 0;
    // Modal message box, caption "Avertissement"; returns the chosen button
    // (Bouton::Aucun when closed without one).
    virtual Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                                const std::vector<Bouton>& boutons, Bouton parDefaut) = 0;
    // Modal file-open dialog starting at dialogue.nomFichier, offering the
    // entries of dialogue.filtre. The full path chosen, or nothing when the
    // user cancels.
    virtual std::optional<std::string> DialogueOuverture(const EtatDialogue& dialogue) = 0;
    // Modal file-save dialog, likewise; it asks before replacing a file.
    virtual std::optional<std::string> DialogueEnregistrement(const EtatDialogue& dialogue) = 0;
    // Handles the messages waiting in the window's queue (key presses among
    // them) and returns.
    virtual void TraiterMessages() = 0;
    // Directory of the running executable, UTF-8, without trailing separator.
    virtual std::string RepertoireExecutable() = 0;
    // Blocks the user-interface thread; the window is not repainted meanwhile.
    virtual void Attendre(int millisecondes) = 0;
    // Ends the program at once with this exit code, without closing the
    // window (its closing handler does not run). A test view records the call
    // and returns; the shell then ends the command without doing anything more.
    virtual void TerminerProgramme(int code) = 0;
    // Closes the window as the user's close box does, once the current
    // handler has returned (its closing handler runs then).
    virtual void FermerFenetre() = 0;
    // The decimal separator of the user's regional settings, for the numbers
    // of files a spreadsheet opens (a view that has no such settings: '.').
    virtual char SeparateurDecimal() { return '.'; }
};

} // namespace kestrel
