#pragma once
// Writing a file so that nothing reaches it unless all of it was written: the
// bytes go into a temporary file beside the target, flushed to the disk,
// closed and renamed over the target at the end. A failure at any step raises
// ErreurFichier with a French message naming the file, and leaves the target
// as it was.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrel::base {

class ErreurFichier : public std::runtime_error {
  public:
    explicit ErreurFichier(const std::string& texte) : std::runtime_error(texte) {}
};

// Where the bytes of a file go. The file-system one is OuvrirDestination;
// tests put their own in its place (a disk that fills up).
class Destination {
  public:
    virtual ~Destination() = default;
    // Raises ErreurFichier when the bytes cannot be written.
    virtual void Ecrire(const char* octets, std::size_t n) = 0;
    // All bytes are there: make them the target (raises ErreurFichier).
    virtual void Terminer() = 0;

    // A check Terminer runs on the file system's destination just before
    // the target is replaced, while no other writer of this tool may replace
    // a file of the same folder: a writer whose input changed since it was
    // read (another writer replaced it) raises there, and the target keeps
    // the other writer's result.
    void AvantRemplacement(std::function<void()> verification) {
        avantRemplacement_ = std::move(verification);
    }

  protected:
    std::function<void()> avantRemplacement_;
};

// A temporary file beside `chemin` (UTF-8), renamed over it by Terminer and
// removed when the destination is dropped before; after the rename the folder
// is synced too, so that a power cut cannot bring the old file back. A target
// that exists and is not a regular file (a device, a pipe) is written in
// place. A target reached through a symbolic link is replaced where the link
// points, the link kept, and a link that points at nothing yet gets its file
// there; on POSIX systems the new file keeps the old one's permissions.
std::unique_ptr<Destination> OuvrirDestination(const std::string& chemin);
// The file-system destination itself, whatever was put in its place.
std::unique_ptr<Destination> OuvrirFichier(const std::string& chemin);
// Makes the destinations of the calls that follow (tests only; nullptr
// restores the file system).
using FabriqueDestination = std::function<std::unique_ptr<Destination>(const std::string&)>;
void RemplacerDestinations(FabriqueDestination fabrique);

// The platform calls of the file-system destination, one per step. For a
// regular target they come in this order: Ouvrir (the temporary file),
// Ecrire as often as needed, Vider, Synchroniser, Fermer, Renommer (over the
// target), SynchroniserDossier (the target's folder). Each returns false
// (errno set), or the error, when it fails. Tests put their own in place to
// watch that order or make one step fail.
class Systeme {
  public:
    virtual ~Systeme() = default;
    virtual std::FILE* Ouvrir(const std::filesystem::path& p);
    virtual bool Ecrire(std::FILE* f, const char* octets, std::size_t n);
    virtual bool Vider(std::FILE* f);
    virtual bool Synchroniser(std::FILE* f);
    virtual bool Fermer(std::FILE* f);
    virtual std::error_code Renommer(const std::filesystem::path& de,
                                     const std::filesystem::path& vers);
    virtual bool SynchroniserDossier(const std::filesystem::path& dossier);
};
// Makes `s` the platform of the destinations opened after (tests only;
// nullptr restores the real one).
void RemplacerSysteme(Systeme* s);

// The whole of `octets` as the new content of `chemin`, through
// OuvrirDestination (raises ErreurFichier).
void EcrireAtomiquement(const std::string& chemin, std::string_view octets);

// The whole content of the file `chemin` (raises ErreurFichier).
std::string LireFichier(const std::string& chemin);

} // namespace kestrel::base
