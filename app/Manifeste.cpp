/*
 * Converts manifest rows to text and back, in CSV or in JSON with one object per line. One table
 * of column names and one function giving pointers to a row's fields in the same order drive both
 * writers and both readers, so a column is known by its index everywhere. Reading CSV first splits
 * the whole text into records, then checks the header and the field counts. Reading JSON cuts the
 * text at newlines and gives each line that isn't blank to a fresh parser. Malformed input ends in
 * an ErreurManifeste and no rows are returned.
 */
#include "app/Manifeste.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace kestrel {

namespace {

// The order here must match the pointers returned by champs, since names and fields are paired by
// index alone. These names are also the CSV header and the JSON keys, so renaming one makes
// manifests already written unreadable.
constexpr std::array<const char*, 10> kColonnes = {
    "entree",    "sortie",  "statut",           "message",           "elements",
    "ecart_max", "duree_s", "empreinte_entree", "empreinte_options", "empreinte_sortie"};

// The columns in order, as pointers into a row.
std::array<std::string*, 10> champs(tLigneManifeste& l) {
    // The pointers refer into the row passed in, so they hold only while that row stays alive and
    // in place.
    return {&l.entree, &l.sortie, &l.statut,          &l.message,          &l.elements,
            &l.ecart,  &l.duree,  &l.empreinteEntree, &l.empreinteOptions, &l.empreinteSortie};
}

// Written as JSON numbers (null when empty) rather than strings.
bool numerique(std::size_t colonne) {
    // Columns 4 to 6 are elements, ecart_max and duree_s. These bounds must follow if kColonnes is
    // reordered.
    return colonne >= 4 && colonne <= 6;
}

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" becomes "a ""b""".
std::string champCsv(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) {
        return v;
    }
    std::string r = "\"";
    for (const char c : v) {
        r += c;
        if (c == '"') {
            r += '"';
        }
    }
    return r + '"';
}

// Newlines must be escaped here because LireManifeste cuts the text at each raw newline before any
// JSON is parsed.
std::string chaineJson(const std::string& v) {
    std::string r = "\"";
    for (const char c : v) {
        switch (c) {
        case '"':
            r += "\\\"";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        default:
            // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative
            // there, pass for control characters and be escaped. With it they are copied
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
                r += u;
            } else {
                r += c;
            }
        }
    }
    return r + '"';
}

// Splits CSV text into records of fields; `ligne` counts physical lines for
// the messages.
std::vector<std::vector<std::string>> enregistrementsCsv(const std::string& t,
                                                         const std::string& nom) {
    std::vector<std::vector<std::string>> r;
    std::vector<std::string> courant;
    std::string champ;
    std::size_t ligne = 1;
    std::size_t i = 0;
    // Captures by reference, so the message carries the value of ligne at the moment of the throw.
    const auto erreur = [&](const std::string& quoi) {
        return ErreurManifeste("Manifeste illisible : " + nom + ", ligne " + std::to_string(ligne) +
                               " (" + quoi + ")");
    };
    // Each pass reads exactly one field, then the separator after it decides whether the record
    // goes on or ends. An empty line therefore gives a record of one empty field, which
    // LireManifeste rejects for its field count.
    while (i < t.size()) {
        if (t[i] == '"') {
            ++i;
            for (;;) {
                if (i >= t.size()) {
                    throw erreur("guillemet non fermé");
                }
                if (t[i] == '"') {
                    // A doubled quote stands for one quote in the value; a single one closes the
                    // field.
                    if (i + 1 < t.size() && t[i + 1] == '"') {
                        champ += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A quoted field may span several lines, and counting them here keeps later
                // messages on the right physical line.
                if (t[i] == '\n') {
                    ++ligne;
                }
                champ += t[i++];
            }
            if (i < t.size() && t[i] != ',' && t[i] != '\n' && t[i] != '\r') {
                throw erreur("texte après un champ entre guillemets");
            }
        } else {
            while (i < t.size() && t[i] != ',' && t[i] != '\n' && t[i] != '\r') {
                if (t[i] == '"') {
                    throw erreur("guillemet dans un champ sans guillemets");
                }
                champ += t[i++];
            }
        }
        courant.push_back(std::move(champ));
        // A moved-from string has an unspecified value, so it is cleared before the next field is
        // appended to it.
        champ.clear();
        if (i < t.size() && t[i] == ',') {
            ++i;
            // A comma at the very end of the text announces one more, empty field that the loop
            // would not visit: "a," gives two fields.
            if (i == t.size()) {
                courant.emplace_back();
            }
            continue;
        }
        // Accepts both CRLF and LF as a record end. A last record without any line end is accepted
        // too.
        if (i < t.size() && t[i] == '\r') {
            ++i;
        }
        if (i < t.size()) {
            if (t[i] != '\n') {
                throw erreur("retour chariot seul");
            }
            ++i;
        }
        r.push_back(std::move(courant));
        courant.clear();
        ++ligne;
    }
    // Reached with fields pending only when the text ended right after a comma; otherwise the loop
    // has already stored the record.
    if (!courant.empty()) {
        r.push_back(std::move(courant));
    }
    return r;
}

// Reads one line holding one flat object. It keeps references to the text and the name, so both
// must outlive it, and its position is never reset, so each instance serves for a single call of
// objet.
class LecteurJson {
  public:
    LecteurJson(const std::string& t, const std::string& nom, std::size_t ligne)
        : t_(t), nom_(nom), ligne_(ligne) {}

    tLigneManifeste objet() {
        tLigneManifeste l;
        const auto cibles = champs(l);
        std::array<bool, kColonnes.size()> vus{};
        blancs();
        attendre('{');
        blancs();
        // An empty object gets past this point but is then refused for its first absent column.
        if (!prochain('}')) {
            for (;;) {
                blancs();
                const std::string cle = chaine();
                blancs();
                attendre(':');
                blancs();
                std::string valeur;
                if (i_ < t_.size() && t_[i_] == '"') {
                    valeur = chaine();
                } else {
                    valeur = nombreOuNul();
                }
                // An unknown key is read and ignored, provided its value is a string, a number or
                // null. For a repeated key the last value wins.
                for (std::size_t c = 0; c < kColonnes.size(); ++c) {
                    if (cle == kColonnes[c]) {
                        *cibles[c] = std::move(valeur);
                        vus[c] = true;
                    }
                }
                blancs();
                if (prochain('}')) {
                    break;
                }
                attendre(',');
            }
        }
        blancs();
        if (i_ != t_.size()) {
            throw erreur("texte après l'objet");
        }
        // Every column must be present, even when its value is empty: the writer puts null or ""
        // rather than leaving the key out.
        for (std::size_t c = 0; c < kColonnes.size(); ++c) {
            if (!vus[c]) {
                throw erreur(std::string("champ « ") + kColonnes[c] + " » absent");
            }
        }
        return l;
    }

  private:
    ErreurManifeste erreur(const std::string& quoi) const {
        return ErreurManifeste("Manifeste illisible : " + nom_ + ", ligne " +
                               std::to_string(ligne_) + " (" + quoi + ")");
    }
    // Newline is not among the blanks because the caller has already split the text on it.
    void blancs() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r')) {
            ++i_;
        }
    }
    bool prochain(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void attendre(char c) {
        if (!prochain(c)) {
            throw erreur(std::string("« ") + c + " » attendu");
        }
    }
    std::string chaine() {
        attendre('"');
        std::string r;
        for (;;) {
            if (i_ >= t_.size()) {
                throw erreur("chaîne non fermée");
            }
            const char c = t_[i_++];
            if (c == '"') {
                return r;
            }
            if (c != '\\') {
                r += c;
                continue;
            }
            if (i_ >= t_.size()) {
                throw erreur("chaîne non fermée");
            }
            const char e = t_[i_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                r += e;
                break;
            case 'n':
                r += '\n';
                break;
            case 'r':
                r += '\r';
                break;
            case 't':
                r += '\t';
                break;
            case 'b':
                r += '\b';
                break;
            case 'f':
                r += '\f';
                break;
            case 'u': {
                if (i_ + 4 > t_.size()) {
                    throw erreur("échappement \\u incomplet");
                }
                unsigned v = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = t_[i_++];
                    // Each hexadecimal digit shifts in four bits: for 001f, v goes 0, 0, 1, then
                    // 0x1f.
                    v <<= 4;
                    if (h >= '0' && h <= '9') {
                        v |= static_cast<unsigned>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        v |= static_cast<unsigned>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        v |= static_cast<unsigned>(h - 'A' + 10);
                    } else {
                        throw erreur("échappement \\u invalide");
                    }
                }
                // The writer escapes control characters only; other
                // characters travel as UTF-8.
                if (v >= 0x80) {
                    throw erreur("échappement \\u hors ASCII");
                }
                r += static_cast<char>(v);
                break;
            }
            default:
                throw erreur("échappement invalide");
            }
        }
    }
    // Null becomes the empty string, the reverse of what TexteManifeste writes. A number stays as
    // text and is not converted, so 0.50 does not turn into 0.5. Other values, such as true or a
    // nested object, raise an error.
    std::string nombreOuNul() {
        if (t_.compare(i_, 4, "null") == 0) {
            i_ += 4;
            return "";
        }
        const std::size_t debut = i_;
        while (i_ < t_.size() &&
               (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '-' ||
                t_[i_] == '+' || t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
        }
        if (i_ == debut) {
            throw erreur("valeur attendue");
        }
        return t_.substr(debut, i_ - debut);
    }

    const std::string& t_;
    const std::string& nom_;
    std::size_t ligne_;
    std::size_t i_ = 0;
};

} // namespace

std::string TexteManifeste(const std::vector<tLigneManifeste>& lignes, FormatManifeste format) {
    std::string t;
    if (format == FormatManifeste::Csv) {
        for (std::size_t c = 0; c < kColonnes.size(); ++c) {
            t += (c ? "," : "") + std::string(kColonnes[c]);
        }
        t += "\r\n";
    }
    // Takes a copy of each row because champs needs a row it may modify, while the caller's rows
    // are const.
    for (tLigneManifeste l : lignes) {
        const auto valeurs = champs(l);
        if (format == FormatManifeste::Csv) {
            for (std::size_t c = 0; c < valeurs.size(); ++c) {
                t += (c ? "," : "") + champCsv(*valeurs[c]);
            }
            t += "\r\n";
        } else {
            t += '{';
            for (std::size_t c = 0; c < valeurs.size(); ++c) {
                t += (c ? "," : "") + chaineJson(kColonnes[c]) + ':';
                if (numerique(c)) {
                    // An empty numeric field must become null, since nothing after the colon would
                    // not be valid JSON.
                    t += valeurs[c]->empty() ? "null" : *valeurs[c];
                } else {
                    t += chaineJson(*valeurs[c]);
                }
            }
            t += "}\n";
        }
    }
    return t;
}

// In JSON a text with only blank lines gives no rows. In CSV only a wholly empty text does;
// anything else must start with the header.
std::vector<tLigneManifeste> LireManifeste(const std::string& texte, FormatManifeste format,
                                           const std::string& nom) {
    std::vector<tLigneManifeste> r;
    if (format == FormatManifeste::JsonLignes) {
        std::size_t debut = 0, numero = 1;
        while (debut < texte.size()) {
            std::size_t fin = texte.find('\n', debut);
            // A last line without a newline ends at the end of the text; debut then goes one past
            // it and the loop stops.
            if (fin == std::string::npos) {
                fin = texte.size();
            }
            const std::string ligne = texte.substr(debut, fin - debut);
            if (ligne.find_first_not_of(" \t\r") != std::string::npos) {
                r.push_back(LecteurJson(ligne, nom, numero).objet());
            }
            debut = fin + 1;
            // Blank lines are skipped but still counted, so the number in a message is the line's
            // place in the file.
            ++numero;
        }
        return r;
    }
    const auto enregistrements = enregistrementsCsv(texte, nom);
    if (enregistrements.empty()) {
        return r;
    }
    const std::vector<std::string> entete(kColonnes.begin(), kColonnes.end());
    // The names and their order must both match exactly, because the fields below are assigned by
    // position.
    if (enregistrements.front() != entete) {
        throw ErreurManifeste("Manifeste illisible : " + nom +
                              " (la première ligne n'est pas celle d'un manifeste)");
    }
    for (std::size_t k = 1; k < enregistrements.size(); ++k) {
        const auto& e = enregistrements[k];
        if (e.size() != kColonnes.size()) {
            throw ErreurManifeste("Manifeste illisible : " + nom + ", enregistrement " +
                                  std::to_string(k + 1) + " (" + std::to_string(e.size()) +
                                  " champs au lieu de " + std::to_string(kColonnes.size()) + ")");
        }
        tLigneManifeste l;
        const auto cibles = champs(l);
        for (std::size_t c = 0; c < e.size(); ++c) {
            *cibles[c] = e[c];
        }
        r.push_back(std::move(l));
    }
    return r;
}

} // namespace kestrel
