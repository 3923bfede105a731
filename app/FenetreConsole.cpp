#include "app/FenetreConsole.h"

#include <cstdio>
#include <iostream>

namespace kestrel {

FenetreConsole::~FenetreConsole() {
    FinProgression();
}

void FenetreConsole::Memo1Ajouter(const std::string& ligne) {
    std::cout << ligne << '\n';
}

void FenetreConsole::Memo2Ajouter(const std::string& ligne) {
    std::cout << ligne << '\n';
}

void FenetreConsole::ProgressBar1(int position) {
    if (progression_ && position != derniere_) {
        derniere_ = position;
        std::cerr << "\rProgression : " << position << " %" << std::flush;
    }
}

void FenetreConsole::FinProgression() {
    if (progression_ && derniere_ >= 0) {
        std::cerr << '\n';
        derniere_ = -1;
    }
}

Bouton FenetreConsole::BoiteMessage(const std::string& texte, TypeMessage,
                                    const std::vector<Bouton>&, Bouton parDefaut) {
    FinProgression();
    std::cerr << texte << '\n';
    return parDefaut;
}

} // namespace kestrel
