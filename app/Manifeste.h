#pragma once
// The manifest of a batch: one row per drawing, what became of it and the
// fingerprints that let a later run skip it. As CSV (a header, then one
// record per row, RFC 4180 quoting) or as JSON lines (one object per line).
// Rows are text as written: a manifest read and written again is the same.

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {

class ErreurManifeste : public std::runtime_error {
  public:
    explicit ErreurManifeste(const std::string& texte) : std::runtime_error(texte) {}
};

struct tLigneManifeste {
    std::string entree, sortie;
    std::string statut; // kConverti or kEchec
    std::string message;
    std::string elements; // segments created
    std::string ecart;    // largest certified deviation; empty when none was certified
    std::string duree;    // seconds
    std::string empreinteEntree, empreinteOptions, empreinteSortie;
};

inline constexpr const char* kConverti = "converti";
inline constexpr const char* kEchec = "echec";

enum class FormatManifeste { Csv, JsonLignes };

std::string TexteManifeste(const std::vector<tLigneManifeste>& lignes, FormatManifeste format);

// Raises ErreurManifeste, naming `nom` and the line, when `texte` is not a
// manifest in that format. An empty text is an empty manifest.
std::vector<tLigneManifeste> LireManifeste(const std::string& texte, FormatManifeste format,
                                           const std::string& nom);

} // namespace kestrel
