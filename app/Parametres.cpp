#include "app/Parametres.h"
#include "base/Chemin.h"
#include "base/Utf.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kestrel {

namespace {

enum class Encodage { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };
struct Texte {
    std::string utf8;
    Encodage encodage;
};

constexpr const char* kConnexion = "Connexion";
constexpr const char* kConversion = "Conversion";
constexpr const char* kLimites = "Limites";
constexpr const char* kProfil = "Profil";

// The file's content; empty when there is no file.
std::string Contenu(const std::string& chemin) {
    const auto p = base::CheminNatif(chemin);
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
        return {};
    }
    std::ifstream entree(p, std::ios::binary);
    std::ostringstream texte;
    if (!entree || !(texte << entree.rdbuf()) || entree.bad()) {
        if (std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) == 0) {
            return {};
        }
        throw std::runtime_error("Impossible de lire le fichier de paramètres « " + chemin + " ».");
    }
    return texte.str();
}

// Windows-1252, the ANSI code page of a French Windows: the 32 characters
// it puts in 0x80-0x9F (0 where it has none); the rest is Latin-1.
constexpr char16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string DepuisAnsi(std::string_view octets) {
    std::u16string t;
    for (unsigned char c : octets) {
        const char16_t u = c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c;
        t.push_back(u ? u : u'\uFFFD');
    }
    return base::Utf8(t);
}

// The text in Windows-1252, or nothing when a character has no place there.
std::optional<std::string> VersAnsi(const std::string& utf8) {
    std::string r;
    for (char16_t u : base::Utf16(utf8)) {
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.push_back(static_cast<char>(u));
            continue;
        }
        const auto* p = std::find(std::begin(kCp1252), std::end(kCp1252), u);
        if (p == std::end(kCp1252) || u == 0) {
            return std::nullopt;
        }
        r.push_back(static_cast<char>(0x80 + (p - std::begin(kCp1252))));
    }
    return r;
}

bool Utf8Valide(std::string_view octets) {
    try {
        base::Utf16(octets);
        return true;
    } catch (const base::ErreurEncodage&) {
        return false;
    }
}

std::u16string Utf16Octets(std::string_view octets, bool grosBout) {
    std::u16string t;
    for (std::size_t i = 0; i + 1 < octets.size(); i += 2) {
        const auto a = static_cast<unsigned char>(octets[i]);
        const auto b = static_cast<unsigned char>(octets[i + 1]);
        t.push_back(static_cast<char16_t>(grosBout ? (a << 8) | b : (b << 8) | a));
    }
    return t;
}

// The file's text in UTF-8 and the encoding it was written in: UTF-16 (either
// byte order) or UTF-8 with a byte order mark, as Notepad saves; without a
// mark, UTF-8 when the bytes are valid UTF-8, otherwise the ANSI code page
// (a path typed in an older editor).
Texte Decoder(const std::string& octets) {
    const auto debut = [&](std::string_view marque) { return octets.starts_with(marque); };
    try {
        if (debut("\xFF\xFE")) {
            return {base::Utf8(Utf16Octets(std::string_view(octets).substr(2), false)),
                    Encodage::Utf16Le};
        }
        if (debut("\xFE\xFF")) {
            return {base::Utf8(Utf16Octets(std::string_view(octets).substr(2), true)),
                    Encodage::Utf16Be};
        }
    } catch (const base::ErreurEncodage&) {
        throw std::runtime_error("Le fichier de paramètres n'est pas un texte UTF-16 valide.");
    }
    if (debut("\xEF\xBB\xBF")) {
        if (!Utf8Valide(std::string_view(octets).substr(3))) {
            throw std::runtime_error("Le fichier de paramètres n'est pas un texte UTF-8 valide.");
        }
        return {octets.substr(3), Encodage::Utf8Bom};
    }
    if (Utf8Valide(octets)) {
        return {octets, Encodage::Utf8};
    }
    return {DepuisAnsi(octets), Encodage::Ansi};
}

// The text in `encodage`; an ANSI file that would lose a character of the
// new values becomes UTF-8 with its mark, which every reader takes back.
std::string Encoder(const std::string& utf8, Encodage encodage) {
    switch (encodage) {
    case Encodage::Utf16Le:
    case Encodage::Utf16Be: {
        const bool grosBout = encodage == Encodage::Utf16Be;
        std::string r = grosBout ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : base::Utf16(utf8)) {
            const char fort = static_cast<char>(u >> 8), faible = static_cast<char>(u & 0xFF);
            r.push_back(grosBout ? fort : faible);
            r.push_back(grosBout ? faible : fort);
        }
        return r;
    }
    case Encodage::Utf8Bom:
        return "\xEF\xBB\xBF" + utf8;
    case Encodage::Ansi:
        if (auto ansi = VersAnsi(utf8)) {
            return *ansi;
        }
        return "\xEF\xBB\xBF" + utf8;
    case Encodage::Utf8:
        break;
    }
    return utf8;
}

void Charger(CSimpleIniA& ini, const std::string& contenu) {
    if (ini.LoadData(contenu) < 0) {
        throw std::runtime_error("Le fichier de paramètres n'a pas pu être lu.");
    }
}

int Entier(const CSimpleIniA& ini, const char* section, const char* cle, int defaut) {
    const long v = ini.GetLongValue(section, cle, defaut);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// A decimal number with a point, whatever the user's locale; `defaut` when the
// key is absent or its value is not entirely a finite number of at least
// `minimum`.
double Reel(const CSimpleIniA& ini, const char* section, const char* cle, double minimum,
            double defaut) {
    const char* v = ini.GetValue(section, cle, nullptr);
    if (!v) {
        return defaut;
    }
    std::istringstream lu(v);
    lu.imbue(std::locale::classic());
    double x = 0;
    if (!(lu >> x) || !std::isfinite(x) || x < minimum) {
        return defaut;
    }
    if (!lu.eof() && !(lu >> std::ws).eof()) {
        return defaut;
    }
    return x;
}

bool EstCommentaireOuVide(const std::string& ligne) {
    const auto debut = ligne.find_first_not_of(" \t\r");
    return debut == std::string::npos || ligne[debut] == ';' || ligne[debut] == '#';
}

// Comment lines after the last entry of the file: the INI library drops them
// when it writes, so they are put back by hand.
std::string CommentairesFinaux(const std::string& contenu) {
    std::vector<std::string> lignes;
    std::istringstream flux(contenu);
    for (std::string l; std::getline(flux, l);) {
        lignes.push_back(l);
    }
    std::size_t debut = lignes.size();
    while (debut > 0 && EstCommentaireOuVide(lignes[debut - 1])) {
        --debut;
    }
    std::string fin;
    bool commentaire = false;
    for (std::size_t i = debut; i < lignes.size(); ++i) {
        std::string l = lignes[i];
        if (!l.empty() && l.back() == '\r') {
            l.pop_back();
        }
        commentaire = commentaire || !l.empty();
        fin += l + '\n';
    }
    return commentaire ? fin : std::string();
}

} // namespace

Parametres LireParametres(const std::string& chemin) {
    CSimpleIniA ini(true);
    Charger(ini, Decoder(Contenu(chemin)).utf8);
    Parametres p;
    p.versionSldWks = Entier(ini, kConnexion, "VersionSldWks", p.versionSldWks);
    p.docPart = ini.GetValue(kConnexion, "DocPart", "");
    p.profilFileName = ini.GetValue(kProfil, "profilFileName", "");
    p.nbArcsBySpline = Entier(ini, kConversion, "nbArcsBySpline", p.nbArcsBySpline);
    p.moteurAutonome = Entier(ini, kConnexion, "MoteurAutonome", 0) != 0;
    p.tolerance = Reel(ini, kConversion, "tolerance", 0.0, 0.0);
    p.longueurMin = Reel(ini, kConversion, "longueurMin", 0.0, 0.0);
    p.rayonMin = Reel(ini, kLimites, "rayonMin", 0.0, 0.0);
    p.angleMax = Reel(ini, kLimites, "angleMax", 0.0, 0.0);
    if (p.angleMax > 360) {
        p.angleMax = 0.0;
    }
    p.rayonMax = Reel(ini, kLimites, "rayonMax", 0.0, 0.0);
    if (p.rayonMax < p.rayonMin) {
        p.rayonMax = 0.0;
    }
    return p;
}

void EcrireParametres(const std::string& chemin, const Parametres& p) {
    const Texte lu = Decoder(Contenu(chemin));
    const std::string& avant = lu.utf8;
    CSimpleIniA ini(true);
    ini.SetSpaces(false);
    Charger(ini, avant);
    const bool ok = ini.SetLongValue(kConnexion, "VersionSldWks", p.versionSldWks) >= 0 &&
                    ini.SetValue(kConnexion, "DocPart", p.docPart.c_str()) >= 0 &&
                    ini.SetLongValue(kConversion, "nbArcsBySpline", p.nbArcsBySpline) >= 0 &&
                    ini.SetValue(kProfil, "profilFileName", p.profilFileName.c_str()) >= 0;
    std::string texte;
    if (!ok || ini.Save(texte, false) < 0) {
        throw std::runtime_error("Impossible de préparer le fichier de paramètres « " + chemin +
                                 " ».");
    }
    const std::string fin = CommentairesFinaux(avant);
    if (!fin.empty() && !texte.ends_with(fin)) {
        texte += fin;
    }
    std::ofstream sortie(base::CheminNatif(chemin), std::ios::binary | std::ios::trunc);
    sortie << Encoder(texte, lu.encodage);
    sortie.close();
    if (!sortie) {
        throw std::runtime_error("Impossible d'écrire le fichier de paramètres « " + chemin +
                                 " ».");
    }
}

} // namespace kestrel
