// The converter's progress on standard error: only on a terminal, only for a
// run that lasts, a few times a second at most, and the line wiped before
// anything else is written.
#include "app/FenetreConsole.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kestrel;
using namespace std::chrono_literals;

TEST(FenetreConsole, ProgressionSurUnTerminalSeulement) {
    struct Cas {
        const char* nom;
        bool terminal;
        std::chrono::milliseconds delai, intervalle;
        std::string attendu;
    };
    // The line wiped: as many blanks as it is long (in bytes).
    const std::string blanc =
        "\r" + std::string(std::string("Progression : esquisse 2 / 5, entités 40 %").size(), ' ');
    const Cas cas[] = {
        {"tube ou fichier", false, 0ms, 0ms, ""},
        {"terminal, passage court", true, 1h, 0ms, ""},
        {"terminal", true, 0ms, 0ms,
         "\rProgression : esquisse 2 / 5, entités 0 %\rProgression : esquisse 2 / 5, "
         "entités 40 %" +
             blanc + "\r" + "\rProgression : esquisse 3 / 5, entités 0 %" +
             blanc.substr(0, blanc.size() - 1) + "\r"},
        {"terminal, une ligne par intervalle", true, 0ms, 1h,
         "\rProgression : esquisse 2 / 5, entités 0 %" + blanc.substr(0, blanc.size() - 1) + "\r"},
    };
    for (const auto& c : cas) {
        std::ostringstream erreurs;
        {
            FenetreConsole f("", c.terminal, erreurs, c.delai, c.intervalle);
            f.Esquisse(2, 5);
            f.ProgressBar1(40);
            f.FinProgression();
            f.FinProgression(); // the line is wiped once
            f.Esquisse(3, 5);   // within the interval after a wiped line
            f.FinProgression();
        }
        EXPECT_EQ(erreurs.str(), c.attendu) << c.nom;
    }
    // A message ends the progress line before it is written.
    std::ostringstream erreurs;
    FenetreConsole f("", true, erreurs, 0ms, 0ms);
    f.ProgressBar1(10);
    f.BoiteMessage("Attention", TypeMessage::Avertissement, {}, Bouton::OK);
    const std::string ligne = "Progression : entités 10 %";
    EXPECT_EQ(erreurs.str(),
              "\r" + ligne + "\r" + std::string(ligne.size(), ' ') + "\rAttention\n");
}

// A batch counts its drawings and failures instead of a drawing's entities.
TEST(FenetreConsole, ProgressionDUnLot) {
    std::ostringstream erreurs;
    FenetreConsole f("", true, erreurs, 0ms, 0ms);
    f.Dessins(0, 12, 0);
    f.Dessins(5, 12, 2);
    f.FinProgression();
    const std::string premiere = "Progression : dessins 0 / 12, 0 échec(s)";
    const std::string seconde = "Progression : dessins 5 / 12, 2 échec(s)";
    EXPECT_EQ(erreurs.str(),
              "\r" + premiere + "\r" + seconde + "\r" + std::string(seconde.size(), ' ') + "\r");
}
