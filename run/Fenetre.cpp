/*
 * Holds one process-wide pointer without owning it: the window must outlive its use, and
 * installing null uninstalls it.
 */
#include "run/Fenetre.h"

#include <stdexcept>

namespace kestrel {

namespace {
IFenetre* fenetreInstallee = nullptr;
}

IFenetre& Form2() {
    if (!fenetreInstallee) {
        throw std::logic_error("Aucune fenêtre principale n'est installée.");
    }
    return *fenetreInstallee;
}

void InstallerFenetre(IFenetre* fenetre) {
    fenetreInstallee = fenetre;
}

} // namespace kestrel
