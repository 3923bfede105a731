// Reading a whole drawing from the file system. (Writing goes through the
// base library's atomic writer.)
#include "dxf/Dxf.h"

#include "base/Chemin.h"

#include <fstream>
#include <iterator>

namespace kestrel::dxf {

Dessin LireFichier(const std::string& chemin) {
    std::ifstream f(base::CheminNatif(chemin), std::ios::binary);
    if (!f) {
        throw ErreurDxf("Impossible de lire le fichier : " + chemin);
    }
    std::string texte;
    f.seekg(0, std::ios::end);
    const auto taille = f.tellg();
    if (taille > 0) {
        texte.resize(std::size_t(taille));
        f.seekg(0);
        f.read(texte.data(), taille);
    } else {
        // Not seekable (a pipe): read as it comes.
        f.clear();
        f.seekg(0);
        texte.assign(std::istreambuf_iterator<char>(f), {});
    }
    if (f.bad()) {
        throw ErreurDxf("Impossible de lire le fichier : " + chemin);
    }
    Dessin d = Lire(std::move(texte), chemin);
    d.chemin = chemin;
    d.empreinte = Empreinte(d.texte);
    return d;
}

} // namespace kestrel::dxf
