// Reading a whole drawing from the file system. (Writing goes through the
// base library's atomic writer.)
#include "dxf/Dxf.h"

#include "base/Chemin.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestrel::dxf {

namespace {

long long dateFichier(const std::string& chemin) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(base::CheminNatif(chemin), ec);
    return ec ? 0 : static_cast<long long>(t.time_since_epoch().count());
}

} // namespace

void VerifierInchange(const Dessin& d) {
    std::error_code ec;
    const auto taille = std::filesystem::file_size(base::CheminNatif(d.chemin), ec);
    bool meme = !ec && taille == d.taille && dateFichier(d.chemin) == d.dateFichier;
    if (meme) {
        std::ifstream f(base::CheminNatif(d.chemin), std::ios::binary);
        std::string morceau(1 << 16, '\0');
        std::uint64_t h = Empreinte({});
        std::size_t lus = 0;
        while (f) {
            f.read(morceau.data(), std::streamsize(morceau.size()));
            const auto n = std::size_t(f.gcount());
            h = Empreinte(std::string_view(morceau).substr(0, n), h);
            lus += n;
        }
        meme = !f.bad() && lus == d.taille && h == d.empreinte;
    }
    if (!meme) {
        throw ErreurDxf("Le dessin d'origine a changé depuis son ouverture : " + d.chemin);
    }
}

Dessin LireFichier(const std::string& chemin) {
    // The time is taken before the bytes: a change while they are read
    // shows later as a changed time.
    const long long date = dateFichier(chemin);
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
    d.dateFichier = date;
    return d;
}

} // namespace kestrel::dxf
