// The atomic writer: the target gets all of the new bytes or keeps what it
// had, whatever fails and whenever; no temporary file is left behind; devices
// are written in place; links and permissions are kept; and the seam that
// lets tests stand in for the disk.
#include "base/Chemin.h"
#include "base/FichierAtomique.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using namespace kestrel;
using base::ErreurFichier;

namespace {

std::string contenu(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrire(const fs::path& p, const std::string& octets) {
    std::ofstream(p, std::ios::binary) << octets;
}

std::set<fs::path> entrees(const fs::path& dossier) {
    std::set<fs::path> r;
    for (const auto& e : fs::directory_iterator(dossier)) {
        r.insert(e.path().filename());
    }
    return r;
}

// The UTF-8 text of a path, as the tool's callers hand it over.
std::string utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

bool commencePar(const std::string& texte, const std::string& debut) {
    return texte.rfind(debut, 0) == 0;
}

// Bytes more than one stdio buffer holds: some reach the file while it is
// being written.
const std::string kGros(200000, 'g');

} // namespace

TEST(FichierAtomique, RemplaceOuCreeLaCible) {
    const test::DossierTemporaire dossier;
    struct Cas {
        const char* nom;
        const char* ancien; // nullptr: no file yet
        std::string nouveau;
    };
    const Cas cas[] = {
        {"creation", nullptr, "nouveau contenu\n"},
        {"remplacement", "ancien contenu plus long que le nouveau", "court"},
        {"vide", "ancien", ""},
        {"gros", "ancien", kGros},
        {"octetsNuls", "ancien", std::string("a\0b\r\n", 5)},
    };
    for (const auto& c : cas) {
        const fs::path cible = dossier / (std::string(c.nom) + ".txt");
        if (c.ancien) {
            ecrire(cible, c.ancien);
        }
        base::EcrireAtomiquement(utf8(cible), c.nouveau);
        EXPECT_EQ(contenu(cible), c.nouveau) << c.nom;
    }
    EXPECT_EQ(entrees(dossier.chemin()).size(), std::size(cas)) << "aucun fichier temporaire";
}

// Paths are UTF-8 text: accents and letters outside any code page.
TEST(FichierAtomique, CheminsEnUtf8) {
    const test::DossierTemporaire dossier;
    for (const std::string nom : {"Pièces/plan ø.svg", "Чертёж/план №2.svg", "图纸/零件.svg"}) {
        const fs::path natif = dossier.chemin() / base::CheminNatif(nom);
        fs::create_directories(natif.parent_path());
        const std::string chemin = utf8(dossier.chemin()) + "/" + nom;
        base::EcrireAtomiquement(chemin, "premier");
        base::EcrireAtomiquement(chemin, "second");
        EXPECT_EQ(contenu(natif), "second") << nom;
        EXPECT_EQ(entrees(natif.parent_path()).size(), 1u) << nom;
    }
}

// Until Terminer, the bytes are in a file of their own in the same folder
// (a rename within one file system is what makes the replacement atomic),
// and the target is untouched; dropped before Terminer, that file goes.
TEST(FichierAtomique, AbandonneeAvantLaFinLaCibleResteIntacte) {
    const test::DossierTemporaire dossier;
    for (const bool existe : {true, false}) {
        for (const std::string& octets : {std::string("peu"), kGros}) {
            const fs::path cible = dossier / "cible.dxf";
            fs::remove(cible);
            if (existe) {
                ecrire(cible, "ancien");
            }
            const auto avant = entrees(dossier.chemin());
            {
                auto d = base::OuvrirFichier(utf8(cible));
                d->Ecrire(octets.data(), octets.size());
                const auto pendant = entrees(dossier.chemin());
                EXPECT_EQ(pendant.size(), avant.size() + 1) << "un fichier à côté de la cible";
                EXPECT_EQ(fs::exists(cible), existe);
                if (existe) {
                    EXPECT_EQ(contenu(cible), "ancien");
                }
            }
            EXPECT_EQ(entrees(dossier.chemin()), avant) << existe << ' ' << octets.size();
            if (existe) {
                EXPECT_EQ(contenu(cible), "ancien");
            }
        }
    }
}

TEST(FichierAtomique, DossierAbsentRefuseAvecLeNomDonne) {
    const test::DossierTemporaire dossier;
    const std::string chemin = utf8(dossier.chemin()) + "/absent/cible.svg";
    try {
        base::EcrireAtomiquement(chemin, "x");
        FAIL() << "écrit dans un dossier absent";
    } catch (const ErreurFichier& e) {
        EXPECT_TRUE(commencePar(e.what(), "Impossible d'écrire le fichier : " + chemin + " ("))
            << e.what();
    }
    EXPECT_TRUE(entrees(dossier.chemin()).empty());
}

// The rename itself fails (a folder took the target's name meanwhile): the
// error names the target, the folder is untouched, no temporary file stays.
TEST(FichierAtomique, RenommageImpossible) {
    const test::DossierTemporaire dossier;
    const fs::path cible = dossier / "cible.dxf";
    {
        auto d = base::OuvrirFichier(utf8(cible));
        d->Ecrire("abc", 3);
        fs::create_directory(cible);
        ecrire(cible / "dedans", "occupé");
        try {
            d->Terminer();
            ADD_FAILURE() << "le dossier a été remplacé";
        } catch (const ErreurFichier& e) {
            EXPECT_TRUE(
                commencePar(e.what(), "Impossible d'écrire le fichier : " + utf8(cible) + " ("))
                << e.what();
        }
    }
    EXPECT_EQ(entrees(dossier.chemin()), std::set<fs::path>{"cible.dxf"});
    EXPECT_EQ(contenu(cible / "dedans"), "occupé");
}

// A device is not replaced by a file: it is written in place, and its own
// failure is reported.
TEST(FichierAtomique, PeripheriqueEcritSurPlace) {
    if (!fs::exists("/dev/null") || !fs::exists("/dev/full")) {
        GTEST_SKIP() << "pas de /dev/null ni de /dev/full";
    }
    base::EcrireAtomiquement("/dev/null", kGros);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    try {
        base::EcrireAtomiquement("/dev/full", "x");
        ADD_FAILURE() << "écrit sur un périphérique plein";
    } catch (const ErreurFichier& e) {
        EXPECT_TRUE(commencePar(e.what(), "Impossible d'écrire le fichier : /dev/full ("))
            << e.what();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

#ifndef _WIN32
// The new file keeps the permissions of the one it replaces, and a target
// reached through a link is replaced where the link points, the link kept.
TEST(FichierAtomique, PermissionsEtLiensGardes) {
    using P = fs::perms;
    const test::DossierTemporaire dossier;
    for (const P mode :
         {P::owner_read | P::owner_write, P::owner_read | P::owner_write | P::group_read,
          P::owner_read | P::group_read | P::others_read}) {
        for (const bool parLien : {false, true}) {
            const fs::path cible = dossier / "cible.txt";
            const fs::path lien = dossier / "lien.txt";
            fs::remove(cible);
            fs::remove(lien);
            ecrire(cible, "ancien");
            fs::permissions(cible, mode);
            if (parLien) {
                fs::create_symlink(cible, lien);
            }
            base::EcrireAtomiquement(utf8(parLien ? lien : cible), "nouveau");
            EXPECT_EQ(contenu(cible), "nouveau");
            EXPECT_EQ(fs::status(cible).permissions(), mode) << parLien;
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(lien)), parLien);
        }
    }
}

// A link that points at nothing yet gets its file where it points (relative
// to the link's folder, whatever the working folder), the link kept; chains
// of links are followed; nothing is written anywhere else.
TEST(FichierAtomique, LienVersUnFichierAbsent) {
    const test::DossierTemporaire dossier, ailleurs;
    const fs::path avant = fs::current_path();
    fs::current_path(ailleurs.chemin());
    fs::create_directory(dossier / "sous");
    fs::create_symlink("sous/vraie.txt", dossier / "lien.txt");
    fs::create_symlink(dossier / "lien.txt", dossier / "lien2.txt");
    for (const char* nom : {"lien.txt", "lien2.txt"}) {
        fs::remove(dossier / "sous" / "vraie.txt");
        std::string erreur;
        try {
            base::EcrireAtomiquement(utf8(dossier / nom), nom);
        } catch (const ErreurFichier& e) {
            erreur = e.what();
        }
        EXPECT_EQ(erreur, "") << nom;
        EXPECT_EQ(contenu(dossier / "sous" / "vraie.txt"), nom);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dossier / nom))) << nom;
        EXPECT_EQ(entrees(dossier / "sous"), std::set<fs::path>{"vraie.txt"}) << nom;
        EXPECT_TRUE(entrees(ailleurs.chemin()).empty()) << nom << " : rien dans le dossier courant";
    }
    fs::current_path(avant);
}

// A name at the file system's limit (255 bytes) still gets its temporary file
// beside it.
TEST(FichierAtomique, NomLePlusLongPermis) {
    const test::DossierTemporaire dossier;
    for (const std::size_t longueur : {240, 244, 250, 255}) {
        const std::string nom = std::string(longueur - 4, 'n') + ".dxf";
        const fs::path cible = dossier / nom;
        ecrire(cible, "ancien");
        base::EcrireAtomiquement(utf8(cible), "nouveau");
        EXPECT_EQ(contenu(cible), "nouveau") << longueur;
        EXPECT_EQ(entrees(dossier.chemin()), std::set<fs::path>{nom}) << longueur;
        fs::remove(cible);
    }
}

// The system refuses the bytes (here a file-size limit, as a full disk
// would): at the write when they exceed the buffer, at the final flush when
// they do not. Either way the target keeps its bytes and nothing is left.
TEST(FichierAtomique, SystemeQuiRefuseLesOctets) {
    const test::DossierTemporaire dossier;
    const fs::path cible = dossier / "cible.svg";
    for (const std::string& octets : {std::string(1000, 'p'), kGros}) {
        ecrire(cible, "ancien");
        std::string erreur;
        {
            rlimit avant{};
            getrlimit(RLIMIT_FSIZE, &avant);
            rlimit limite = avant;
            limite.rlim_cur = 100;
            const auto signalAvant = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limite);
            try {
                base::EcrireAtomiquement(utf8(cible), octets);
            } catch (const ErreurFichier& e) {
                erreur = e.what();
            }
            setrlimit(RLIMIT_FSIZE, &avant);
            std::signal(SIGXFSZ, signalAvant);
        }
        EXPECT_TRUE(commencePar(erreur, "Impossible d'écrire le fichier : " + utf8(cible) + " ("))
            << octets.size() << " octets : " << erreur;
        EXPECT_EQ(contenu(cible), "ancien") << octets.size();
        EXPECT_EQ(entrees(dossier.chemin()), std::set<fs::path>{"cible.svg"}) << octets.size();
    }
}
#endif

namespace {

// Stands in for the disk: records the calls, and fills up after `place`
// bytes, passing what fits to the real file when there is one.
class Enregistreur : public base::Destination {
  public:
    Enregistreur(std::vector<std::string>& journal, std::unique_ptr<base::Destination> vraie,
                 std::size_t place)
        : journal_(journal), vraie_(std::move(vraie)), place_(place) {}
    void Ecrire(const char* octets, std::size_t n) override {
        journal_.push_back("Ecrire " + std::to_string(n));
        if (n > place_) {
            throw ErreurFichier("Impossible d'écrire le fichier (plus de place sur le disque)");
        }
        place_ -= n;
        if (vraie_) {
            vraie_->Ecrire(octets, n);
        }
    }
    void Terminer() override {
        journal_.push_back("Terminer");
        if (vraie_) {
            vraie_->Terminer();
        }
    }

  private:
    std::vector<std::string>& journal_;
    std::unique_ptr<base::Destination> vraie_;
    std::size_t place_;
};

struct Disque {
    Disque(std::vector<std::string>& journal, std::size_t place, bool reel) {
        base::RemplacerDestinations([&journal, place, reel](const std::string& chemin) {
            journal.push_back("Ouvrir " + chemin);
            return std::make_unique<Enregistreur>(
                journal, reel ? base::OuvrirFichier(chemin) : nullptr, place);
        });
    }
    ~Disque() { base::RemplacerDestinations(nullptr); }
};

} // namespace

// What stands in for the disk gets the whole text, then Terminer; a disk
// that fills up stops it before Terminer, its own error reaching the caller,
// and the real file behind it is left as it was.
TEST(FichierAtomique, DestinationsRemplaceesParLesTests) {
    const test::DossierTemporaire dossier;
    const fs::path cible = dossier / "apercu.svg";
    const std::string chemin = utf8(cible);
    struct Cas {
        std::size_t place;
        std::vector<std::string> journal;
        const char* erreur; // nullptr: written
    };
    const Cas cas[] = {
        {100, {"Ouvrir " + chemin, "Ecrire 11", "Terminer"}, nullptr},
        {11, {"Ouvrir " + chemin, "Ecrire 11", "Terminer"}, nullptr},
        {10, {"Ouvrir " + chemin, "Ecrire 11"}, "plus de place sur le disque"},
        {0, {"Ouvrir " + chemin, "Ecrire 11"}, "plus de place sur le disque"},
    };
    for (const auto& c : cas) {
        for (const bool reel : {false, true}) {
            ecrire(cible, "ancien");
            std::vector<std::string> journal;
            std::string erreur;
            {
                Disque disque(journal, c.place, reel);
                try {
                    base::EcrireAtomiquement(chemin, "svg complet");
                } catch (const ErreurFichier& e) {
                    erreur = e.what();
                }
            }
            EXPECT_EQ(journal, c.journal) << c.place;
            if (c.erreur) {
                EXPECT_NE(erreur.find(c.erreur), std::string::npos) << c.place << " : " << erreur;
            } else {
                EXPECT_EQ(erreur, "") << c.place;
            }
            EXPECT_EQ(contenu(cible), reel && !c.erreur ? "svg complet" : "ancien")
                << c.place << ' ' << reel;
            EXPECT_EQ(entrees(dossier.chemin()), std::set<fs::path>{"apercu.svg"});
        }
    }
    // Put back, the file system is written again.
    base::EcrireAtomiquement(chemin, "sans remplaçant");
    EXPECT_EQ(contenu(cible), "sans remplaçant");
}

namespace {

// The real platform, watched: each step is logged, and the step named
// `panne` fails (errno EIO) instead of running.
class SystemeEspion : public base::Systeme {
  public:
    std::vector<std::string> journal;
    std::string panne;

    std::FILE* Ouvrir(const fs::path& p) override {
        journal.push_back("Ouvrir " + p.filename().string().substr(0, 9));
        return echoue("Ouvrir") ? nullptr : Systeme::Ouvrir(p);
    }
    bool Ecrire(std::FILE* f, const char* o, std::size_t n) override {
        if (journal.empty() || journal.back() != "Ecrire") {
            journal.push_back("Ecrire");
        }
        return !echoue("Ecrire") && Systeme::Ecrire(f, o, n);
    }
    bool Vider(std::FILE* f) override { return pas("Vider") && Systeme::Vider(f); }
    bool Synchroniser(std::FILE* f) override {
        return pas("Synchroniser") && Systeme::Synchroniser(f);
    }
    bool Fermer(std::FILE* f) override {
        const bool ok = Systeme::Fermer(f); // closed either way
        return pas("Fermer") && ok;
    }
    std::error_code Renommer(const fs::path& de, const fs::path& vers) override {
        journal.push_back("Renommer " + de.filename().string().substr(0, 9) + " " +
                          vers.filename().string());
        if (echoue("Renommer")) {
            return std::make_error_code(std::errc::io_error);
        }
        return Systeme::Renommer(de, vers);
    }
    bool SynchroniserDossier(const fs::path& d) override {
        journal.push_back("SynchroniserDossier " + d.filename().string());
        return !echoue("SynchroniserDossier") && Systeme::SynchroniserDossier(d);
    }

  private:
    bool echoue(const std::string& etape) {
        if (etape == panne) {
            errno = EIO;
            return true;
        }
        return false;
    }
    bool pas(const std::string& etape) {
        journal.push_back(etape);
        return !echoue(etape);
    }
};

struct Espionne {
    explicit Espionne(SystemeEspion& s) { base::RemplacerSysteme(&s); }
    ~Espionne() { base::RemplacerSysteme(nullptr); }
};

} // namespace

// The temporary file is flushed, synced and closed before it is renamed over
// the target, and the folder is synced after: a power cut leaves the old file
// or the whole new one. A step that fails stops everything after it; the
// target keeps its bytes unless the rename was done, and no temporary file
// is left.
TEST(FichierAtomique, OrdreDesAppelsAuSysteme) {
    const test::DossierTemporaire dossier;
    const fs::path cible = dossier / "cible.dxf";
    const std::string nomDossier = dossier.chemin().filename().string();
    const std::vector<std::string> ordre = {
        "Ouvrir .kestrel-",
        "Ecrire",
        "Vider",
        "Synchroniser",
        "Fermer",
        "Renommer .kestrel- cible.dxf",
        "SynchroniserDossier " + nomDossier,
    };
    for (const std::string panne : {"", "Ouvrir", "Ecrire", "Vider", "Synchroniser", "Fermer",
                                    "Renommer", "SynchroniserDossier"}) {
        ecrire(cible, "ancien");
        SystemeEspion espion;
        espion.panne = panne;
        std::string erreur;
        {
            Espionne e(espion);
            try {
                base::EcrireAtomiquement(utf8(cible), "nouveau");
            } catch (const ErreurFichier& x) {
                erreur = x.what();
            }
        }
        // Up to and including the step that failed; a failure while writing
        // closes the temporary file on the way out.
        std::vector<std::string> attendu;
        for (const auto& etape : ordre) {
            attendu.push_back(etape);
            if (!panne.empty() && etape.rfind(panne, 0) == 0) {
                break;
            }
        }
        if (panne == "Ecrire" || panne == "Vider" || panne == "Synchroniser") {
            attendu.push_back("Fermer");
        }
        EXPECT_EQ(espion.journal, attendu) << panne;
        EXPECT_EQ(erreur.empty(), panne.empty()) << panne << " : " << erreur;
        const bool remplacee = panne.empty() || panne == "SynchroniserDossier";
        EXPECT_EQ(contenu(cible), remplacee ? "nouveau" : "ancien") << panne;
        EXPECT_EQ(entrees(dossier.chemin()), std::set<fs::path>{"cible.dxf"}) << panne;
    }
}
