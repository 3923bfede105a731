/*
 * Converts a batch of DXF drawings by running the converter once per drawing in its own process,
 * and keeps a manifest that lets a later run skip what has not changed. DessinsDuLot turns the
 * given files and folders into a checked, sorted list of jobs. Worker threads then draw indices
 * from one shared counter, compare fingerprints with the earlier manifest row, convert if needed
 * and record the outcome under one mutex. TexteBilan and LireBilan are the two ends of the small
 * text report passed between the converter process and the batch. The manifest is loaded and
 * rewritten before a worker starts, so its rows are in place when they are compared.
 */
#include "app/Lot.h"

#include "base/Chemin.h"
#include "base/Empreinte.h"
#include "base/FichierAtomique.h"
#include "base/Processus.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace kestrel {

namespace {

// u8string gives UTF-8 whatever the platform's narrow encoding; its char8_t units are copied byte
// by byte, because a std::string cannot be built from them directly.
std::string utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

bool extensionDxf(const fs::path& p) {
    std::string e = utf8(p.extension());
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of an accented name can be where char is signed.
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ".dxf";
}

// Two outputs that differ only by case are one file on Windows and macOS:
// they collide everywhere, so that a batch means the same on every system.
std::string cleCollision(const std::string& relatif) {
    // For example, "A/Plan.DXF" and "a/plan.dxf" both give "a/plan.dxf". The key serves only for
    // comparison; the output keeps the case of the input.
    std::string c = relatif;
    std::transform(c.begin(), c.end(), c.begin(),
                   [](unsigned char x) { return static_cast<char>(std::tolower(x)); });
    return c;
}

// to_chars writes the shortest text that reads back to the same double, with a point whatever the
// locale: 0.1 gives "0.1". That text never exceeds 24 characters, so the buffer cannot run out.
std::string nombre(double x) {
    char t[64];
    const auto r = std::to_chars(t, t + sizeof t, x);
    return std::string(t, r.ptr);
}

} // namespace

std::vector<tDessinLot> DessinsDuLot(const std::vector<std::string>& entrees,
                                     const std::string& dossierSortie) {
    std::error_code ec;
    // Weakly canonical, because the output folder may not exist before the first batch.
    const fs::path sortie = fs::weakly_canonical(base::CheminNatif(dossierSortie), ec);
    struct Trouve {
        fs::path chemin, relatif;
    };
    std::vector<Trouve> trouves;
    for (const std::string& e : entrees) {
        const fs::path racine = base::CheminNatif(e);
        const fs::file_status etat = fs::status(racine, ec);
        if (fs::is_regular_file(etat)) {
            // A file named directly is taken whatever its extension, and its output goes straight
            // into the output folder; only files found by walking a folder are filtered on .dxf.
            trouves.push_back({racine, racine.filename()});
        } else if (fs::is_directory(etat)) {
            std::error_code ec2;
            // When the output folder does not exist yet, equivalent reports an error through ec2
            // and returns false, which is the wanted answer.
            if (fs::equivalent(racine, sortie, ec2)) {
                // Each output would replace its input, and the next batch
                // would convert the converted drawings again.
                throw ErreurEntreesLot("Le dossier de sortie " + dossierSortie +
                                       " est un dossier d'entrée : choisissez-en un autre.");
            }
            fs::recursive_directory_iterator it(racine, ec), fin;
            if (ec) {
                throw ErreurEntreesLot("Dossier illisible : " + e + " (" + ec.message() + ")");
            }
            for (; it != fin; it.increment(ec)) {
                if (ec) {
                    throw ErreurEntreesLot("Dossier illisible : " + e + " (" + ec.message() + ")");
                }
                std::error_code ec2;
                if (it->is_directory(ec2)) {
                    // The outputs of an earlier batch are no inputs of this one.
                    if (fs::equivalent(it->path(), sortie, ec2)) {
                        // Cancels only the descent into the entry just visited; the walk goes on
                        // with its siblings.
                        it.disable_recursion_pending();
                    }
                } else if (it->is_regular_file(ec2) && extensionDxf(it->path())) {
                    // The path below the given folder is kept, so the output folder mirrors the
                    // tree: "plans" holding "a/x.dxf" gives "a/x.dxf" under the output.
                    trouves.push_back({it->path(), it->path().lexically_relative(racine)});
                }
            }
            // An increment that fails turns the iterator into the end iterator, so the loop stops
            // as if the walk were complete. Without this check an unreadable subfolder would
            // silently shorten the batch.
            if (ec) {
                throw ErreurEntreesLot("Dossier illisible : " + e + " (" + ec.message() + ")");
            }
        } else {
            throw ErreurEntreesLot("Entrée introuvable : " + e);
        }
    }
    std::vector<tDessinLot> dessins;
    std::map<std::string, std::string> parSortie; // collision key -> input
    std::set<fs::path> vus;                       // canonical
    for (const Trouve& t : trouves) {
        // The same drawing named twice (a file and its folder) is one job.
        std::error_code e2;
        const fs::path canonique = fs::weakly_canonical(t.chemin, e2);
        // The first mention wins and decides the output place: "plans/a/x.dxf" followed by "plans"
        // writes "x.dxf", not "a/x.dxf". If the path cannot be resolved, it is compared as found.
        if (!vus.insert(e2 ? t.chemin : canonique).second) {
            continue;
        }
        const std::string entree = utf8(t.chemin);
        const auto [place, nouveau] =
            parSortie.emplace(cleCollision(utf8(t.relatif.generic_u8string())), entree);
        // Typical case: "a/x.dxf" and "b/x.dxf" named one by one both map to "x.dxf". Giving their
        // common folder keeps "a" and "b" apart, hence the advice in the message.
        if (!nouveau) {
            throw ErreurEntreesLot("Deux dessins seraient écrits dans le même fichier " +
                                   utf8(t.relatif) + " : " + place->second + " et " + entree +
                                   " (donnez plutôt leur dossier commun)");
        }
        dessins.push_back({entree, utf8(base::CheminNatif(dossierSortie) / t.relatif)});
    }
    if (dessins.empty()) {
        std::string liste;
        for (const std::string& e : entrees) {
            liste += (liste.empty() ? "" : ", ") + e;
        }
        throw ErreurEntreesLot("Aucun dessin DXF dans : " + liste);
    }
    // Directory iteration has no specified order; sorting makes the numbering of jobs the same
    // from run to run.
    std::sort(dessins.begin(), dessins.end(),
              [](const tDessinLot& a, const tDessinLot& b) { return a.sortie < b.sortie; });
    return dessins;
}

// Three lines (status, element count, deviation) and then the message, last because it may itself
// span several lines. An empty third line means no certified deviation, which stays distinct from
// a certified 0, written "0".
std::string TexteBilan(const tBilanDessin& b) {
    return std::string(b.converti ? kConverti : kEchec) + '\n' + std::to_string(b.elements) + '\n' +
           (b.ecartCertifie ? nombre(b.ecart) : "") + '\n' + b.message;
}

tBilanDessin LireBilan(const std::string& texte) {
    std::istringstream in(texte);
    std::string statut, elements, ecart;
    std::getline(in, statut);
    std::getline(in, elements);
    std::getline(in, ecart);
    tBilanDessin b;
    // The stream has failed if the text ends before a third line, so a truncated report is refused
    // instead of being read as a result.
    if (!in || (statut != kConverti && statut != kEchec)) {
        throw std::runtime_error("Bilan de conversion illisible");
    }
    b.converti = statut == kConverti;
    std::from_chars(elements.data(), elements.data() + elements.size(), b.elements);
    if (!ecart.empty()) {
        b.ecartCertifie = true;
        std::from_chars(ecart.data(), ecart.data() + ecart.size(), b.ecart);
    }
    // Takes the rest as it is, line breaks included. With an empty message the insertion sets
    // failbit on reste, but str() still returns the empty string.
    std::ostringstream reste;
    reste << in.rdbuf();
    b.message = reste.str();
    return b;
}

std::string CheminGcodeLot(const std::string& sortie) {
    return utf8(base::CheminNatif(sortie).replace_extension(".ngc"));
}

namespace {

class Lot {
  public:
    // Keeps references to the options and the console, which must outlive the object. Without a
    // manifest path, a CSV goes into the output folder; a path given by the caller selects JSON
    // lines instead.
    Lot(const tOptionsLot& o, FenetreConsole& fenetre)
        : o_(o), fenetre_(fenetre),
          format_(o.manifeste.empty() ? FormatManifeste::Csv : FormatManifeste::JsonLignes),
          manifeste_(o.manifeste.empty()
                         ? utf8(base::CheminNatif(o.dossierSortie) / "manifeste.csv")
                         : o.manifeste) {
        base::Empreinte e;
        e.Ajouter(o.version);
        for (const std::string& a : o.argumentsConversion) {
            // The zero byte marks where each argument begins: without it, "ab" "c" and "a" "bc"
            // would feed the same bytes and share a fingerprint.
            e.Ajouter(std::string_view("\0", 1));
            e.Ajouter(a);
        }
        if (o.gcode) {
            // The explicit length of 13 counts the leading zero byte and the 12 characters after
            // it; built from the literal alone, the view would stop at the zero and be empty.
            e.Ajouter(std::string_view("\0--avec-gcode", 13));
        }
        empreinteOptions_ = e.Texte();
    }

    int executer() {
        dessins_ = DessinsDuLot(o_.entrees, o_.dossierSortie);
        std::error_code ec;
        fs::create_directories(base::CheminNatif(o_.dossierSortie), ec);
        if (ec) {
            throw base::ErreurFichier("Impossible de créer le dossier de sortie : " +
                                      o_.dossierSortie + " (" + ec.message() + ")");
        }
        fs::create_directories(base::CheminNatif(manifeste_).parent_path(), ec);
        if (fs::exists(base::CheminNatif(manifeste_), ec)) {
            for (tLigneManifeste& l :
                 LireManifeste(base::LireFichier(manifeste_), format_, manifeste_)) {
                // Rows are keyed by output path. Those of drawings outside this batch stay in the
                // map, so they are written back with the rest.
                lignes_[l.sortie] = std::move(l);
            }
        }
        // Written once before any drawing: a manifest that cannot be written
        // stops the batch before it converts anything it could not record.
        ecrireManifeste();
        fenetre_.Dessins(0, dessins_.size(), 0);
        // At least one worker and no more than there are drawings: 0 asked gives 1, and 8 asked
        // for 3 drawings gives 3. The list is not empty here, since DessinsDuLot raises in that
        // case.
        const std::size_t n = std::min(std::max<std::size_t>(o_.travaux, 1), dessins_.size());
        std::vector<std::thread> travailleurs;
        for (std::size_t t = 0; t < n; ++t) {
            travailleurs.emplace_back([this] { travailler(); });
        }
        for (std::thread& t : travailleurs) {
            t.join();
        }
        fenetre_.FinProgression();
        // Read without the mutex, as are the counters below: the workers have been joined.
        if (fatale_) {
            std::rethrow_exception(fatale_);
        }
        std::cout << "Lot : " << dessins_.size() << " dessin(s), " << convertis_ << " converti(s), "
                  << inchanges_ << " inchangé(s), " << echecs_
                  << " échec(s). Manifeste : " << manifeste_ << '\n';
        return echecs_ > 0 ? 1 : 0;
    }

  private:
    void travailler() {
        for (;;) {
            // The atomic increment hands an index to one worker only. The counter runs past the
            // end, since each worker needs one index too many to learn that it is done: 3 drawings
            // and 2 workers take it to 5.
            const std::size_t k = suivant_++;
            if (k >= dessins_.size()) {
                return;
            }
            try {
                traiter(k);
            } catch (...) {
                // The manifest could not be kept: no drawing more, since a
                // later run could not tell what this one did.
                std::lock_guard verrou(mutex_);
                if (!fatale_) {
                    fatale_ = std::current_exception();
                }
                // Other workers finish the drawing they hold, then find no index left. The first
                // exception is the one kept for executer to rethrow.
                suivant_ = dessins_.size();
                return;
            }
        }
    }

    // What the drawing's run wrote, as one fingerprint: its drawing, and its
    // G-code when the batch writes it (raises base::ErreurFichier).
    std::string empreinteSorties(const tDessinLot& d) const {
        if (!o_.gcode) {
            return base::EmpreinteFichier(d.sortie);
        }
        base::Empreinte e;
        e.Ajouter(base::EmpreinteFichier(d.sortie));
        e.Ajouter(base::EmpreinteFichier(CheminGcodeLot(d.sortie)));
        return e.Texte();
    }

    // The earlier success of this drawing, if its input, its options and
    // its output are still what they were.
    bool inchange(const tDessinLot& d, const tLigneManifeste& l) {
        tLigneManifeste avant;
        {
            std::lock_guard verrou(mutex_);
            const auto it = lignes_.find(d.sortie);
            if (it == lignes_.end()) {
                return false;
            }
            // The row is copied so that the files can be read and fingerprinted without the mutex;
            // holding it would stall the other workers for that time.
            avant = it->second;
        }
        // The stored fields are compared first, as they cost nothing next to reading the outputs.
        // The options fingerprint includes the version, so a new version converts again.
        if (avant.statut != kConverti || avant.empreinteEntree != l.empreinteEntree ||
            avant.empreinteOptions != l.empreinteOptions) {
            return false;
        }
        try {
            return empreinteSorties(d) == avant.empreinteSortie;
        } catch (const base::ErreurFichier&) {
            return false; // gone since: converted again
        }
    }

    void traiter(std::size_t k) {
        const tDessinLot& d = dessins_[k];
        const auto debut = std::chrono::steady_clock::now();
        tLigneManifeste l;
        l.entree = d.entree;
        l.sortie = d.sortie;
        l.empreinteOptions = empreinteOptions_;
        // A failure until convertir proves otherwise. The row is recorded even so, and its status
        // makes the next run try the drawing again.
        l.statut = kEchec;
        try {
            l.empreinteEntree = base::EmpreinteFichier(d.entree);
            if (inchange(d, l)) {
                terminer(d, nullptr);
                return;
            }
            convertir(k, d, l);
        } catch (const std::exception& e) {
            // This drawing's failure, not the batch's.
            l.statut = kEchec;
            l.message = e.what();
        }
        const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", duree.count());
        l.duree = t;
        // Outside the try on purpose: a manifest that cannot be written must reach travailler and
        // stop the batch, not count as this drawing's failure.
        terminer(d, &l);
    }

    void convertir(std::size_t k, const tDessinLot& d, tLigneManifeste& l) {
        std::error_code ec;
        fs::create_directories(base::CheminNatif(d.sortie).parent_path(), ec);
        if (ec) {
            throw base::ErreurFichier("Impossible de créer le dossier de " + d.sortie + " (" +
                                      ec.message() + ")");
        }
        // Process number and job index keep reports apart between batches running together and
        // between workers: process 4120, job 7 gives "kestrel-lot-4120-7.txt".
        const fs::path bilan =
            fs::temp_directory_path() / ("kestrel-lot-" + std::to_string(base::NumeroProcessus()) +
                                         "-" + std::to_string(k) + ".txt");
        // Process numbers are reused, so a report left by an earlier run could bear this name; if
        // the converter then died early, it would be taken for this drawing's.
        fs::remove(bilan, ec);
        std::vector<std::string> arguments{o_.executable};
        arguments.insert(arguments.end(), o_.argumentsConversion.begin(),
                         o_.argumentsConversion.end());
        arguments.insert(arguments.end(), {d.entree, "-o", d.sortie, "--bilan", utf8(bilan)});
        if (o_.gcode) {
            arguments.insert(arguments.end(), {"--gcode", CheminGcodeLot(d.sortie)});
        }
        const int code = base::Executer(arguments);
        if (!fs::exists(bilan, ec)) {
            throw std::runtime_error("Le convertisseur s'est arrêté sans bilan (code de sortie " +
                                     std::to_string(code) + ")");
        }
        const std::string texte = base::LireFichier(utf8(bilan));
        fs::remove(bilan, ec);
        const tBilanDessin b = LireBilan(texte);
        l.message = b.message;
        while (!l.message.empty() && (l.message.back() == '\n' || l.message.back() == '\r')) {
            l.message.pop_back();
        }
        l.elements = std::to_string(b.elements);
        l.ecart = b.ecartCertifie ? nombre(b.ecart) : "";
        // Exit code and report must agree. A nonzero code is a failure even if the report says
        // converted, and the outputs are fingerprinted only on success.
        if (code == 0 && b.converti) {
            l.empreinteSortie = empreinteSorties(d);
            l.statut = kConverti;
        } else if (l.message.empty()) {
            l.message = "Échec de la conversion (code de sortie " + std::to_string(code) + ")";
        }
    }

    // Records a drawing's row (none when it was unchanged) and rewrites the
    // manifest whole, atomically: a run killed at any moment leaves either
    // the manifest before this drawing or the one after it.
    void terminer(const tDessinLot& d, tLigneManifeste* l) {
        // Held through the manifest write and the console output, so rows, counters and printed
        // lines stay consistent and messages from two workers do not mix.
        std::lock_guard verrou(mutex_);
        ++faits_;
        if (!l) {
            ++inchanges_;
        } else {
            if (l->statut == kConverti) {
                ++convertis_;
            } else {
                ++echecs_;
            }
            // Replaces the earlier row for this output, failures included: an old success must not
            // vouch for files a failed run may have touched.
            lignes_[d.sortie] = *l;
            ecrireManifeste();
        }
        fenetre_.FinProgression();
        const std::string numero =
            "[" + std::to_string(faits_) + "/" + std::to_string(dessins_.size()) + "] ";
        if (!l) {
            std::cout << numero << d.entree << " : inchangé\n";
        } else if (l->statut == kConverti) {
            std::cout << numero << d.entree << " : converti en " << l->elements << " élément(s) → "
                      << d.sortie << '\n';
        } else {
            // Flushes standard output before writing to the error stream, so that lines keep their
            // order when both go to the same terminal.
            std::cout << std::flush;
            std::cerr << numero << d.entree << " : échec : " << l->message << '\n';
        }
        std::cout << std::flush;
        fenetre_.Dessins(faits_, dessins_.size(), echecs_);
    }

    // Under mutex_, or before the workers start.
    void ecrireManifeste() {
        std::vector<tLigneManifeste> toutes;
        // The map is ordered by output path, so rows come out in the same order whichever worker
        // finishes first.
        for (const auto& [cle, ligne] : lignes_) {
            toutes.push_back(ligne);
        }
        base::EcrireAtomiquement(manifeste_, TexteManifeste(toutes, format_));
    }

    const tOptionsLot& o_;
    FenetreConsole& fenetre_;
    FormatManifeste format_;
    std::string manifeste_, empreinteOptions_;
    // Filled before the workers start and not changed afterwards, which is why they read it
    // without the mutex.
    std::vector<tDessinLot> dessins_;
    std::atomic<std::size_t> suivant_{0};
    std::mutex mutex_; // guards everything below
    std::map<std::string, tLigneManifeste> lignes_;
    std::size_t faits_ = 0, convertis_ = 0, inchanges_ = 0, echecs_ = 0;
    std::exception_ptr fatale_;
};

} // namespace

int ExecuterLot(const tOptionsLot& options, FenetreConsole& fenetre) {
    return Lot(options, fenetre).executer();
}

} // namespace kestrel
