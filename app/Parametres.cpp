#include "app/Parametres.h"
#include "base/Chemin.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kestrel {

namespace {

constexpr const char* kConnexion = "Connexion";
constexpr const char* kConversion = "Conversion";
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
    Charger(ini, Contenu(chemin));
    Parametres p;
    p.versionSldWks = Entier(ini, kConnexion, "VersionSldWks", p.versionSldWks);
    p.docPart = ini.GetValue(kConnexion, "DocPart", "");
    p.profilFileName = ini.GetValue(kProfil, "profilFileName", "");
    p.nbArcsBySpline = Entier(ini, kConversion, "nbArcsBySpline", p.nbArcsBySpline);
    p.moteurAutonome = Entier(ini, kConnexion, "MoteurAutonome", 0) != 0;
    p.tolerance = Reel(ini, kConversion, "tolerance", 0.0, 0.0);
    p.longueurMin = Reel(ini, kConversion, "longueurMin", 0.0, 0.0);
    return p;
}

void EcrireParametres(const std::string& chemin, const Parametres& p) {
    const std::string avant = Contenu(chemin);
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
    sortie << texte;
    sortie.close();
    if (!sortie) {
        throw std::runtime_error("Impossible d'écrire le fichier de paramètres « " + chemin +
                                 " ».");
    }
}

} // namespace kestrel
