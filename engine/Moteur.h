#pragma once
// What every object of one stand-in application shares: the journal of calls
// and the armed faults. Both cost one branch per call while switched off.

#include "cad/com.h"
#include "engine/Format.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrel::engine {

// The engine implements the CAD interface and speaks its vocabulary.
using namespace kestrel::cad;

struct Appel {
    std::string operation;
    std::vector<std::string> arguments;
    // "CreateLine(0, 0, 0, 10, 5, 0)"
    std::string Texte() const;
};

std::string Formater(double v);
std::string Formater(std::int32_t v);
std::string Formater(std::int16_t v);
std::string Formater(bool v);
std::string Formater(const std::string& v);
std::string Formater(const char* v);
std::string Formater(const Objet& v);
std::string Formater(const Tableau& v);
template <class I> std::string Formater(const Ref<I>& v) {
    return Formater(Objet(v));
}

class Moteur {
  public:
    void ActiverJournal(bool actif);
    const std::vector<Appel>& Journal() const { return journal_; }
    // The journal as texts, optionally only the calls of the named operations.
    std::vector<std::string> Textes(const std::vector<std::string>& operations = {}) const;
    std::size_t Compter(const std::string& operation) const;
    void ViderJournal() { journal_.clear(); }

    // The n-th call (from 1, counted from now) of `operation` raises an
    // automation error with `texte`.
    void InjecterPanne(const std::string& operation, int n, const std::string& texte);
    void RetirerPannes();

    // Document files: the format that opens and saves files of an extension
    // (".dxf"; case does not matter), and the one registered for a path (null
    // when none is).
    void EnregistrerFormat(const std::string& extension, std::shared_ptr<IFormatDocument> format,
                           OptionsFormat options = {});
    const FormatEnregistre* FormatDe(const std::string& chemin) const;

    template <class... A> void Entrer(const char* operation, const A&... args) {
        if (surveille_) {
            entrerSurveille(operation, {Formater(args)...});
        }
    }

  private:
    struct Panne {
        int restant;
        std::string texte;
    };
    void entrerSurveille(const char* operation, std::vector<std::string> args);
    void majSurveillance() { surveille_ = journalActif_ || !pannes_.empty(); }

    bool surveille_ = false;
    bool journalActif_ = false;
    std::vector<Appel> journal_;
    std::map<std::string, Panne> pannes_;
    std::map<std::string, FormatEnregistre> formats_;
};

} // namespace kestrel::engine
