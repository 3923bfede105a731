/*
 * Streams a file through one Empreinte in 64 KiB blocks and returns the state as hexadecimal text;
 * where the blocks are cut does not affect the result.
 */
#include "base/Empreinte.h"

#include "base/Chemin.h"
#include "base/FichierAtomique.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace kestrel::base {

std::string Empreinte::Texte() const {
    static constexpr char kChiffres[] = "0123456789abcdef";
    std::string t(16, '0');
    for (int i = 0; i < 16; ++i) {
        // The lowest four bits fill the last character, so leading zeros are kept: 0x1f gives
        // fourteen zeros, then 1f.
        t[static_cast<std::size_t>(15 - i)] = kChiffres[(etat_ >> (4 * i)) & 0xf];
    }
    return t;
}

std::string EmpreinteFichier(const std::string& chemin) {
    std::ifstream f(CheminNatif(chemin), std::ios::binary);
    if (!f) {
        throw ErreurFichier("Impossible de lire le fichier : " + chemin + " (" +
                            std::strerror(errno) + ")");
    }
    Empreinte e;
    std::vector<char> tampon(1 << 16);
    while (f) {
        f.read(tampon.data(), static_cast<std::streamsize>(tampon.size()));
        // The final read fails at the end of the file, yet gcount still gives its bytes.
        e.Ajouter(std::string_view(tampon.data(), static_cast<std::size_t>(f.gcount())));
    }
    if (f.bad()) {
        throw ErreurFichier("Impossible de lire le fichier : " + chemin);
    }
    return e.Texte();
}

} // namespace kestrel::base
