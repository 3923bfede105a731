// The atomic file writer: the only platform calls of the base library.
#include "base/FichierAtomique.h"

#include "base/Chemin.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestrel::base {

namespace fs = std::filesystem;

namespace {

FabriqueDestination& fabrique() {
    static FabriqueDestination f;
    return f;
}

std::string raison() {
    return std::strerror(errno);
}

Systeme*& systemeRemplace() {
    static Systeme* s = nullptr;
    return s;
}

Systeme& systeme() {
    static Systeme reel;
    return systemeRemplace() ? *systemeRemplace() : reel;
}

std::string texteEchec(const std::string& nom, const std::string& pourquoi) {
    return "Impossible d'écrire le fichier : " + nom + " (" + pourquoi + ")";
}

// Where a symbolic link leads, followed link by link: the file it points at
// may not exist yet (a link that points at nothing gets its file there).
fs::path auBoutDesLiens(fs::path p) {
    std::error_code ec;
    for (int i = 0; i < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++i) {
        const fs::path lien = fs::read_symlink(p, ec);
        if (ec) {
            break;
        }
        p = lien.is_absolute() ? lien : p.parent_path() / lien;
    }
    return p;
}

// The folder that holds the target, locked for the time of the check and the
// rename: for the writers of this tool they are one step.
class Verrou {
  public:
    explicit Verrou(const fs::path& dossier) {
#ifndef _WIN32
        fd_ = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
#else
        (void)dossier;
#endif
    }
    ~Verrou() {
#ifndef _WIN32
        if (fd_ >= 0) {
            ::close(fd_); // also releases the lock
        }
#endif
    }
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

  private:
    int fd_ = -1;
};

fs::path dossierDe(const fs::path& fichier) {
    return fichier.parent_path().empty() ? fs::path(".") : fichier.parent_path();
}

class FichierDisque : public Destination {
  public:
    explicit FichierDisque(const std::string& chemin) : nom_(chemin), cible_(CheminNatif(chemin)) {
        std::error_code ec;
        const auto etat = fs::status(cible_, ec);
        if (fs::exists(etat) && !fs::is_regular_file(etat)) {
            // A device or a pipe: there is nothing to replace, write in place.
            f_ = systeme().Ouvrir(cible_);
            surPlace_ = true;
        } else {
            cible_ = auBoutDesLiens(cible_);
            // A short name of its own: a target whose name is near the
            // file system's limit still gets a temporary beside it.
            static std::atomic<unsigned> compteur{0};
            const auto graine = std::chrono::steady_clock::now().time_since_epoch().count();
            const fs::path nom = ".kestrel-" + std::to_string(graine % 1000000007) + '-' +
                                 std::to_string(compteur++) + ".tmp";
            temporaire_ = cible_.parent_path() / nom;
            f_ = systeme().Ouvrir(temporaire_);
#ifndef _WIN32
            // The new file takes the old one's permissions before a byte is
            // written: a file the user kept private stays private. (On
            // Windows the only permission is read-only, which makes the
            // rename fail and is reported there.)
            if (f_ && fs::is_regular_file(etat)) {
                fs::permissions(temporaire_, etat.permissions(), ec);
                if (ec) {
                    const std::string texte = ec.message();
                    systeme().Fermer(f_);
                    f_ = nullptr;
                    fs::remove(temporaire_, ec);
                    throw ErreurFichier(texteEchec(nom_, texte));
                }
            }
#endif
        }
        if (!f_) {
            throw ErreurFichier(texteEchec(chemin, raison()));
        }
    }
    ~FichierDisque() override {
        if (f_) {
            systeme().Fermer(f_);
        }
        if (!temporaire_.empty() && !termine_) {
            std::error_code ec;
            fs::remove(temporaire_, ec);
        }
    }
    void Ecrire(const char* octets, std::size_t n) override {
        if (n && !systeme().Ecrire(f_, octets, n)) {
            echec();
        }
    }
    void Terminer() override {
        // The bytes on the disk and the file closed before it takes the
        // target's place: a power cut never leaves a half-written target.
        if (!systeme().Vider(f_) || !systeme().Synchroniser(f_)) {
            echec();
        }
        std::FILE* f = f_;
        f_ = nullptr;
        if (!systeme().Fermer(f)) {
            echec();
        }
        if (surPlace_) {
            termine_ = true; // a device or a pipe: nothing is replaced
            return;
        }
        const Verrou verrou(dossierDe(cible_));
        if (avantRemplacement_) {
            avantRemplacement_();
        }
        if (const std::error_code ec = systeme().Renommer(temporaire_, cible_)) {
            throw ErreurFichier(texteEchec(nom_, ec.message()));
        }
        termine_ = true;
        // The rename is on the disk only once the folder is: otherwise a
        // power cut may bring the old file back.
        if (!systeme().SynchroniserDossier(dossierDe(cible_))) {
            throw ErreurFichier(texteEchec(nom_, raison()));
        }
    }

  private:
    [[noreturn]] void echec() {
        throw ErreurFichier(texteEchec(nom_, raison()));
    }
    std::string nom_; // as the user gave it, for the messages
    fs::path cible_, temporaire_;
    std::FILE* f_ = nullptr;
    bool surPlace_ = false, termine_ = false;
};

} // namespace

std::FILE* Systeme::Ouvrir(const fs::path& p) {
#ifdef _WIN32
    return _wfopen(p.c_str(), L"wb");
#else
    return std::fopen(p.c_str(), "wb");
#endif
}

bool Systeme::Ecrire(std::FILE* f, const char* octets, std::size_t n) {
    return std::fwrite(octets, 1, n, f) == n;
}

bool Systeme::Vider(std::FILE* f) {
    return std::fflush(f) == 0;
}

bool Systeme::Synchroniser(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0 || errno == EINVAL; // a device cannot sync
#endif
}

bool Systeme::Fermer(std::FILE* f) {
    return std::fclose(f) == 0;
}

std::error_code Systeme::Renommer(const fs::path& de, const fs::path& vers) {
    std::error_code ec;
    fs::rename(de, vers, ec);
    return ec;
}

bool Systeme::SynchroniserDossier(const fs::path& dossier) {
#ifdef _WIN32
    (void)dossier; // NTFS journals the rename itself
    return true;
#else
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    // Some file systems cannot sync a folder: nothing more can be done there.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int erreur = errno;
    ::close(fd);
    errno = erreur;
    return ok;
#endif
}

void RemplacerSysteme(Systeme* s) {
    systemeRemplace() = s;
}

std::unique_ptr<Destination> OuvrirDestination(const std::string& chemin) {
    if (fabrique()) {
        return fabrique()(chemin);
    }
    return OuvrirFichier(chemin);
}

std::unique_ptr<Destination> OuvrirFichier(const std::string& chemin) {
    return std::make_unique<FichierDisque>(chemin);
}

void RemplacerDestinations(FabriqueDestination f) {
    fabrique() = std::move(f);
}

void EcrireAtomiquement(const std::string& chemin, std::string_view octets) {
    auto destination = OuvrirDestination(chemin);
    destination->Ecrire(octets.data(), octets.size());
    destination->Terminer();
}

std::string LireFichier(const std::string& chemin) {
    std::ifstream f(CheminNatif(chemin), std::ios::binary);
    std::ostringstream s;
    if (!f || !(s << f.rdbuf()) || f.bad()) {
        // An empty file reads as nothing, without failing.
        if (f && f.peek() == std::ifstream::traits_type::eof() && !f.bad()) {
            return "";
        }
        throw ErreurFichier("Impossible de lire le fichier : " + chemin);
    }
    return s.str();
}

} // namespace kestrel::base
