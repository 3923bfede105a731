#pragma once
// The main window on Win32: TForm2's controls as native controls, the user's
// input sent back to the shell's handlers, modal boxes and the file-open
// dialog. app/win32/ is the only part of the project that includes windows.h.

#include "app/ConversionBiArc.h"
#include "app/Vue.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrel::win32 {

// "Description|*.EXT|..." as GetOpenFileName wants it: descriptions and
// patterns separated by NULs, two NULs at the end. A trailing bar is allowed.
std::wstring FiltreWin32(const std::string& filtre);
// The caption of a box's button, with its keyboard accelerator.
const wchar_t* TexteBouton(Bouton b);

class VueWin32 : public IVue {
  public:
    VueWin32();
    ~VueWin32() override;
    VueWin32(const VueWin32&) = delete;
    VueWin32& operator=(const VueWin32&) = delete;

    // Creates the window and its controls from the form's state, then runs
    // FormCreate before the window is first shown.
    void Creer(TForm2& form);
    void Montrer();
    // The message loop, until the window is closed. Returns the exit code.
    int Boucle();
    // One message as the loop handles it: key preview, then the control.
    void Traiter(MSG& message);

    HWND Fenetre() const { return fenetre_; }
    // The native control of that designer name, or nullptr.
    HWND Controle(const std::string& nom) const;
    // Pixels at 96 dpi to pixels at the system's dpi.
    int Echelle(int pixels) const;
    // Width in pixels of the control's text in its font.
    int LargeurTexte(HWND h, const EtatControle& c) const;

    // IVue
    void Rafraichir(const EtatControle& controle) override;
    void CurseurFenetre(Curseur curseur) override;
    Bouton BoiteMessage(const std::string& texte, TypeMessage type,
                        const std::vector<Bouton>& boutons, Bouton parDefaut) override;
    std::optional<std::string> DialogueOuverture(const EtatDialogue& dialogue) override;
    std::optional<std::string> DialogueEnregistrement(const EtatDialogue& dialogue) override;
    // The system menu's command that saves the converted drawing (stand-in
    // engine only).
    static constexpr UINT kCommandeEnregistrer = 0x0100;
    // The system menu's command that writes the cut list (after a weldment
    // construction).
    static constexpr UINT kCommandeListeDebit = 0x0110;
    // The user's regional settings: ',' or '.' (any other separator gives '.').
    char SeparateurDecimal() override;
    void TraiterMessages() override;
    std::string RepertoireExecutable() override;
    void Attendre(int millisecondes) override;
    void TerminerProgramme(int code) override;
    void FermerFenetre() override;

  private:
    static LRESULT CALLBACK ProcFenetre(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ProcPanneau(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ProcSouris(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT Message(HWND h, UINT m, WPARAM w, LPARAM l);
    void CreerControle(EtatControle& c);
    void LireSaisie(HWND h, WORD notification);
    EtatControle* EtatDe(HWND h) const;
    LRESULT Couleurs(HDC dc, HWND h);
    HBRUSH Pinceau(const Couleur& c, int parDefaut);
    void AjusterAuTexte(HWND h, const EtatControle& c);
    // The control that Tab (or Shift+Tab) moves the focus to from `depart`.
    HWND ArretSuivant(HWND depart, bool arriere) const;

    TForm2* form_ = nullptr;
    HWND fenetre_ = nullptr;
    HWND bulles_ = nullptr;
    HWND focusGarde_ = nullptr; // the control that had the focus when the window was left
    HFONT police_ = nullptr, policeGrasse_ = nullptr;
    int dpi_ = 96;
    Curseur curseur_ = Curseur::Defaut;
    bool miseAJour_ = false; // the view is writing a control: no input to report
    std::map<std::string, HWND> controles_;
    std::map<HWND, EtatControle*> etats_;
    std::map<HWND, std::function<void()>> relachements_; // mouse-up handlers
    std::map<HWND, unsigned> boutonsEnfonces_;           // mouse buttons pressed on a control
    std::map<HWND, std::size_t> lignesAffichees_;        // memos: lines shown
    std::map<COLORREF, HBRUSH> pinceaux_;
    std::vector<std::wstring> textesBulles_;
};

} // namespace kestrel::win32
