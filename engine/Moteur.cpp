/*
 * Records calls, raises armed faults and finds the file format for a path. Engine objects report
 * calls through Entrer, which formats the arguments and goes on to entrerSurveille only while the
 * journal is on or a fault is armed. There the call is recorded first, then the fault for that
 * operation is counted down and thrown when due. Changes to the journal switch or the fault table
 * must be followed by majSurveillance, or Entrer would test an outdated flag.
 */
#include "engine/Moteur.h"

#include "engine/Application.h"

#include "base/Chemin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kestrel::engine {

std::string Appel::Texte() const {
    std::string t = operation + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        t += (i ? ", " : "") + arguments[i];
    }
    return t + ")";
}

std::string Formater(double v) {
    char b[32];
    // Seventeen significant digits identify a double exactly, so 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}
std::string Formater(std::int32_t v) {
    return std::to_string(v);
}
std::string Formater(std::int16_t v) {
    return std::to_string(v);
}
std::string Formater(bool v) {
    return v ? "True" : "False";
}
std::string Formater(const std::string& v) {
    return "\"" + v + "\"";
}
// Without this overload a string literal would convert to bool and print as True.
std::string Formater(const char* v) {
    return Formater(std::string(v));
}

std::string Formater(const Objet& v) {
    if (!v) {
        return "<aucun>";
    }
    if (auto* s = dynamic_cast<SegmentBase*>(v.get())) {
        // Nom() does not report to the journal; GetName() would add an entry while another is
        // being formatted.
        return s->Nom();
    }
    if (auto* f = dynamic_cast<FonctionBase*>(v.get())) {
        return f->Nom();
    }
    return "<objet>";
}

std::string Formater(const Tableau& v) {
    std::string t = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        t += (i ? ", " : "") + Formater(v[i]);
    }
    return t + "]";
}

void Moteur::ActiverJournal(bool actif) {
    journalActif_ = actif;
    majSurveillance();
}

std::vector<std::string> Moteur::Textes(const std::vector<std::string>& operations) const {
    std::vector<std::string> r;
    for (const auto& a : journal_) {
        if (operations.empty() ||
            std::find(operations.begin(), operations.end(), a.operation) != operations.end()) {
            r.push_back(a.Texte());
        }
    }
    return r;
}

std::size_t Moteur::Compter(const std::string& operation) const {
    return std::count_if(journal_.begin(), journal_.end(),
                         [&](const Appel& a) { return a.operation == operation; });
}

void Moteur::InjecterPanne(const std::string& operation, int n, const std::string& texte) {
    // Arming an operation again replaces its earlier count and text.
    pannes_[operation] = Panne{n, texte};
    majSurveillance();
}

void Moteur::RetirerPannes() {
    pannes_.clear();
    majSurveillance();
}

void Moteur::entrerSurveille(const char* operation, std::vector<std::string> args) {
    if (journalActif_) {
        journal_.push_back(Appel{operation, std::move(args)});
    }
    auto it = pannes_.find(operation);
    // With n = 3 the count goes 2, 1, 0 and the third call throws; zero or less acts like 1. The
    // failing call is already in the journal.
    if (it != pannes_.end() && --it->second.restant <= 0) {
        // Copied because erase destroys the stored text. Erasing first also makes the fault fire
        // only once.
        const std::string texte = it->second.texte;
        pannes_.erase(it);
        majSurveillance();
        throw ErreurAutomation(texte);
    }
}

namespace {

std::string minuscules(std::string s) {
    // std::tolower is undefined for negative values, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

void Moteur::EnregistrerFormat(const std::string& extension,
                               std::shared_ptr<IFormatDocument> format, OptionsFormat options) {
    formats_[minuscules(extension)] = FormatEnregistre{std::move(format), options};
}

const FormatEnregistre* Moteur::FormatDe(const std::string& chemin) const {
    // The extension keeps its dot, so formats must be registered as ".dxf", not "dxf".
    const std::u8string u8 = base::CheminNatif(chemin).extension().u8string();
    const auto it = formats_.find(minuscules(std::string(u8.begin(), u8.end())));
    return it == formats_.end() ? nullptr : &it->second;
}

} // namespace kestrel::engine
