#pragma once
// The state of one control of the main window, in toolkit-neutral terms. The
// shell (TForm2) owns one of these per control and is the only one to decide
// what they hold; a view draws them and reports the user's input back.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

enum class GenreControle {
    Panneau,          // raised box without caption, parent of other controls
    Libelle,          // static text
    Cadre,            // etched frame, no text
    Edition,          // one-line edit
    Bouton,           // plain push button
    ListeDeroulante,  // drop-down list, no typing
    Reglette,         // horizontal track bar
    BarreProgression, // progress bar
    Memo,             // multi-line text box with both scroll bars
};

// A colour: either one of the system's colours or a plain RGB value.
struct Couleur {
    enum class Systeme {
        Aucune,            // the control's own default
        FaceBouton,        // button face (window background)
        Fenetre,           // window background of edits
        TexteFenetre,      // window text
        DegradeTitreActif, // gradient of an active caption (the direction field's highlight)
    };
    Systeme systeme = Systeme::Aucune;
    std::uint8_t rouge = 0, vert = 0, bleu = 0;

    static constexpr Couleur Rgb(std::uint8_t r, std::uint8_t v, std::uint8_t b) {
        return {Systeme::Aucune, r, v, b};
    }
    static constexpr Couleur DuSysteme(Systeme s) { return {s, 0, 0, 0}; }
    bool EstRgb() const { return systeme == Systeme::Aucune && (rouge || vert || bleu); }
    friend bool operator==(const Couleur&, const Couleur&) = default;
};

enum class Curseur { Defaut, Fleche, Sablier };

struct EtatControle {
    // Fixed by the window's design.
    std::string nom; // designer name ("BitBtn3")
    GenreControle genre = GenreControle::Libelle;
    std::string parent; // designer name of the parent panel; empty: the window itself
    int gauche = 0, haut = 0, largeur = 0, hauteur = 0; // pixels at 96 dpi, in the parent
    int ordreTab = -1; // tab order within the parent; -1: not a tab stop
    std::string bulle; // hint shown as a tool tip; empty: none
    bool gras = false;
    bool lectureSeule = false;
    bool tailleAuTexte = false; // a label sized to its text
    Curseur curseur = Curseur::Defaut;
    int minimum = 0, maximum = 0, pas = 0; // track bar and progress bar range; track bar step

    // Changed while the program runs.
    std::string texte; // caption of buttons and labels, text of edits
    bool visible = true;
    bool actif = true;
    Couleur fond;
    Couleur couleurTexte;
    Couleur couleurBarre;            // bar colour of a progress bar
    std::vector<std::string> lignes; // items of a list, lines of a memo
    int selection = -1;              // selected item of a list; -1: none
    int position = 0;                // track bar or progress bar position
};

// The file-open dialog's settings (OpenDialog1). The filter is pairs of
// description and pattern separated by vertical bars.
struct EtatDialogue {
    std::string nomFichier;
    std::string filtre;
};

} // namespace kestrel
