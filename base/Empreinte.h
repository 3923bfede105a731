#pragma once
// A 64-bit fingerprint of bytes (FNV-1a), to tell whether a file or a set of
// options changed since a drawing was last converted. It detects change, not
// tampering: two different contents share a fingerprint with a chance of
// about one in 2^64, which is no concern for files a user edits.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::base {

class Empreinte {
  public:
    void Ajouter(std::string_view octets) {
        for (const char c : octets) {
            etat_ ^= static_cast<unsigned char>(c);
            etat_ *= 0x100000001b3ULL;
        }
    }
    std::uint64_t Valeur() const { return etat_; }
    // Sixteen lower-case hexadecimal digits.
    std::string Texte() const;

  private:
    std::uint64_t etat_ = 0xcbf29ce484222325ULL;
};

// The fingerprint of a file's bytes (path in UTF-8); raises ErreurFichier
// when the file cannot be read whole.
std::string EmpreinteFichier(const std::string& chemin);

} // namespace kestrel::base
