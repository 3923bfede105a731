#pragma once
// The main window's behaviour, toolkit-neutral: the state of every control
// under its designer name, the window's handlers and commands, and the
// settings file. A view (IVue) draws the state and calls the handlers; the
// conversion logic reaches the window through the IFenetre seam, which TForm2
// installs for its lifetime.
//
// Only one TForm2 may exist at a time (the logic's seam is process-wide).

#include "app/Controles.h"
#include "app/ListeDebit.h"
#include "app/Vue.h"
#include "run/Fenetre.h"
#include "run/Passage.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrel {

class TForm2 {
  public:
    // The window itself.
    static constexpr const char* kTitre = "Conversion de splines en arcs";
    static constexpr int kGauche = 100, kHaut = 100;                 // outer corner, screen pixels
    static constexpr int kLargeurClient = 496, kHauteurClient = 490; // at 96 dpi
    static constexpr const char* kPolice = "Tahoma";
    static constexpr int kPoints = 8;
    static constexpr const char* kNomParametres = "Kestrel.ini";
    static constexpr const char* kDossierProfilsDefaut =
        "C:\\Program Files\\SOLIDWORKS Corp\\SOLIDWORKS (3)\\lang\\french\\weldment "
        "profiles\\iso\\";

    explicit TForm2(IVue& vue);
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    // Every control, parents before their children, in the design's order.
    std::vector<EtatControle*> Controles();
    // The control of that designer name, or nullptr.
    EtatControle* Controle(const std::string& nom);

    // The window's own handlers.
    void FormCreate();
    void FormClose();
    // False while a command runs and hands control back to the message loop:
    // the window must not close under it. The request is then the user's
    // abort request (the run asks the abort question at its next check), and
    // the window closes once the run has stopped on it.
    bool FormCloseQuery();
    void FormKeyPress(int caractere);
    void TrackBar1Change();
    void Edit4Exit();

    // Commands, run on the release of any mouse button pressed on the control.
    // A command whose control is disabled or hidden, or that would start while
    // another command runs, does nothing.
    void BitBtn1MouseUp(); // Spline to Arcs
    void BitBtn2MouseUp(); // document chooser
    void BitBtn3MouseUp(); // Connexion
    void BitBtn4MouseUp(); // profile chooser
    void BitBtn5MouseUp(); // Construction soudéee
    void Edit4MouseUp();   // direction capture

    // On the stand-in engine only (the settings ask for it): the window's
    // system menu saves the converted drawing as a DXF file; each run finds
    // the sketch of the previous one selected again. Nothing of it exists on
    // the CAD program.
    static constexpr const char* kMenuEnregistrer = "Enregistrer le dessin converti...";
    bool MoteurAutonome() const { return moteurAutonome_; }
    void EnregistrerDessinConverti();

    // After "Construction soudéee", on the CAD program as on the stand-in:
    // the window's system menu writes the members' cut list as CSV, the
    // decimal separator the user's own (IVue::SeparateurDecimal).
    static constexpr const char* kMenuListeDebit = "Enregistrer la liste de débit...";
    static constexpr const char* kTexteSansListeDebit =
        "Aucune liste de débit : lancez d'abord « Construction soudéee ».";
    void EnregistrerListeDebit();

    // Settings file Kestrel.ini beside the executable.
    void ChargeParametres();
    void SauveParametres();

    // True while a command is running.
    bool CommandeEnCours() const { return enCours_; }
    Curseur CurseurActuel() const { return curseur_; }

    // Controls, under their designer names.
    EtatControle Panel2, Panel1, Panel3;
    EtatControle Label4, Bevel4, Bevel1, Label5, Label6, Memo1, Memo2;
    EtatControle Edit1, BitBtn2, BitBtn3, Label3, ComboBox1;
    EtatControle Label2, TrackBar1, Edit2, BitBtn1, ProgressBar1;
    EtatControle Edit3, BitBtn4, BitBtn5, Label1, Edit4;
    EtatDialogue OpenDialog1;

    // The conversion mode the settings file gave (tolerance 0: the fixed count).
    const tModeConversion& ModeConversion() const { return modeConversion_; }

  private:
    class Passerelle;

    void Afficher(EtatControle& c);
    bool Utilisable(const EtatControle& c) const;
    template <class F> void Executer(F&& f);
    template <class F> void Commande(const EtatControle& c, F&& f);
    void ChangerCurseur(Curseur c);
    bool DocumentActif();
    void ChoixFichier(EtatControle& edition, const std::string& filtre);
    void Connexion();
    void Conversion();
    void ReselectionnerEsquisse();
    void SignalerNonConverties(const tBilanPassage& bilan);
    void Soudure();
    void Direction();
    std::string CheminParametres() const;

    IVue& vue_;
    std::unique_ptr<Passerelle> passerelle_;
    bool enCours_ = false;
    bool fermetureDemandee_ = false;
    bool moteurAutonome_ = false;
    // The conversion mode read from the settings file (the track bar gives
    // the fixed count); both go into each run's settings.
    tModeConversion modeConversion_;
    // The last weldment construction's members, as its cut list lists them.
    std::vector<tMembreDebit> debit_;
    Curseur curseur_ = Curseur::Defaut;
};

} // namespace kestrel
