// kestrel-convert --lot as a user runs it: each drawing of a folder converted
// as a single run would convert it, one failure stopping no other, the
// manifest, the re-run that skips what is unchanged, and a batch killed
// outright that resumes with nothing lost or doubled.
#include "app/Manifeste.h"
#include "bench/DessinGenere.h"

#include "tests/DossierTemporaire.h"
#include "tests/app/LancerConvertisseur.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace kestrel;

using kestrel::test::chemin;
using kestrel::test::contenu;
using kestrel::test::lancer;
using kestrel::test::Resultat;

namespace {

std::size_t occurrences(const std::string& texte, const std::string& motif) {
    std::size_t n = 0;
    for (std::size_t i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + 1)) {
        ++n;
    }
    return n;
}

// Every file below `dossier` but the manifest, by relative path, with its
// bytes. A batch killed while it replaced its manifest may leave the
// replacement's hidden temporary file (docs/LOTS.md): no output.
std::map<std::string, std::string> fichiers(const fs::path& dossier) {
    std::map<std::string, std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(dossier)) {
        const std::string nom = e.path().filename().string();
        const bool temporaireDuManifeste = e.path().parent_path() == dossier &&
                                           nom.starts_with(".kestrel-") && nom.ends_with(".tmp");
        if (e.is_regular_file() && nom != "manifeste.csv" && !temporaireDuManifeste) {
            r[e.path().lexically_relative(dossier).generic_string()] = contenu(e.path());
        }
    }
    return r;
}

// The same files with the same bytes; the names of those that differ.
::testing::AssertionResult memes(const std::map<std::string, std::string>& a,
                                 const std::map<std::string, std::string>& b) {
    std::string differents;
    for (const auto& [nom, octets] : a) {
        const auto it = b.find(nom);
        if (it == b.end() || it->second != octets) {
            differents += " " + nom;
        }
    }
    for (const auto& [nom, octets] : b) {
        if (!a.count(nom)) {
            differents += " " + nom + " (absent)";
        }
    }
    if (differents.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "fichiers différents :" << differents;
}

std::vector<tLigneManifeste> manifeste(const fs::path& p) {
    return LireManifeste(contenu(p), FormatManifeste::Csv, p.string());
}

class Lot : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path echantillons(KESTREL_SAMPLES);
        fs::create_directories(entree / "a");
        fs::create_directories(entree / "b" / "c");
        // The same name in two sub-folders, with different drawings.
        fs::copy_file(echantillons / "melange.dxf", entree / "a" / "plan.dxf");
        fs::copy_file(echantillons / "support.dxf", entree / "b" / "plan.dxf");
        // An extension in capitals is a drawing too.
        fs::copy_file(echantillons / "logo.dxf", entree / "b" / "c" / "LOGO.DXF");
        std::ofstream(entree / "b" / "casse.dxf") << "pas un dessin\n";
        std::ofstream(entree / "notes.txt") << "pas un dessin non plus\n";
    }

    // The outputs the batch must write: as many single runs.
    std::map<std::string, std::string> reference(const std::string& options) {
        std::map<std::string, std::string> r;
        for (const char* rel : {"a/plan.dxf", "b/plan.dxf", "b/c/LOGO.DXF"}) {
            const fs::path sortie = temporaire / "ref" / rel;
            fs::create_directories(sortie.parent_path());
            const Resultat s =
                lancer(chemin(entree / rel) + " -o " + chemin(sortie) + " " + options);
            EXPECT_EQ(s.code, 0) << s.sortie;
            r[rel] = contenu(sortie);
        }
        return r;
    }

    test::DossierTemporaire temporaire;
    fs::path entree = temporaire / "plans";
    fs::path sortie = temporaire / "sortie";
};

} // namespace

TEST_F(Lot, ArgumentsInvalides) {
    fs::create_directories(temporaire / "vide");
    fs::create_directories(temporaire / "x");
    fs::copy_file(entree / "a" / "plan.dxf", temporaire / "x" / "plan.dxf");
    struct Cas {
        std::string arguments;
        const char* message;
    };
    const std::string lot = "--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie);
    const Cas cas[] = {
        {"--lot " + chemin(entree), "--dossier-sortie DOSSIER"},
        {"--lot --dossier-sortie " + chemin(sortie), "les dessins ou les dossiers"},
        {lot + " -j 0", "de 1 à 1024"},
        {lot + " -j deux", "de 1 à 1024"},
        {lot + " -o x.dxf", "n'y ont pas cours"},
        {lot + " --gcode x.ngc", "n'y ont pas cours"},
        {lot + " --apercu x.svg", "n'y ont pas cours"},
        {lot + " --decimales 3", "vont avec --avec-gcode"},
        {lot + " --avec-gcode --decimales 9", "de 1 à 6"},
        {lot + " --avec-gcode --z-coupe 1", "va avec --z-surete"},
        {chemin(entree / "a" / "plan.dxf") + " -o x.dxf --avec-gcode", "vont avec --lot"},
        {lot + " --longueur-min 1", "va avec --tolerance"},
        {lot + " --arcs 1", "de 2 à 16"},
        {chemin(entree / "a" / "plan.dxf") + " -o x.dxf -j 2", "vont avec --lot"},
        {chemin(entree / "a" / "plan.dxf") + " -o x.dxf --dossier-sortie d", "vont avec --lot"},
        {"--lot " + chemin(temporaire / "absent") + " --dossier-sortie " + chemin(sortie),
         "Entrée introuvable"},
        {"--lot " + chemin(temporaire / "vide") + " --dossier-sortie " + chemin(sortie),
         "Aucun dessin DXF"},
        {"--lot " + chemin(temporaire / "x") + " --dossier-sortie " + chemin(temporaire / "x"),
         "est un dossier d'entrée"},
        // Two files of the same name given one by one would share an output.
        {"--lot " + chemin(entree / "a" / "plan.dxf") + " " + chemin(entree / "b" / "plan.dxf") +
             " --dossier-sortie " + chemin(sortie),
         "dans le même fichier plan.dxf"},
        {"--lot " + chemin(entree / "a") + " " + chemin(temporaire / "x") + " --dossier-sortie " +
             chemin(sortie),
         "dans le même fichier plan.dxf"},
    };
    for (const auto& c : cas) {
        const Resultat r = lancer(c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments << "\n" << r.sortie;
        EXPECT_NE(r.sortie.find(c.message), std::string::npos) << c.arguments << "\n" << r.sortie;
        EXPECT_FALSE(fs::exists(sortie)) << c.arguments;
    }
    // The same drawing through its folder and by its name is one job.
    const Resultat r =
        lancer("--lot " + chemin(entree / "a") + " " + chemin(entree / "a" / "plan.dxf") +
               " --dossier-sortie " + chemin(sortie));
    EXPECT_EQ(r.code, 0) << r.sortie;
    EXPECT_EQ(manifeste(sortie / "manifeste.csv").size(), 1u);
}

// Every drawing as a single run converts it, the failure of one stops no
// other, and each gets its manifest row.
TEST_F(Lot, ChaqueDessinCommeSeulEtUnEchecNArretePasLesAutres) {
    const auto attendu = reference("--tolerance 0.01");
    const Resultat r = lancer("--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie) +
                              " -j 2 --tolerance 0.01");
    EXPECT_EQ(r.code, 1) << r.sortie;
    EXPECT_NE(r.sortie.find("4 dessin(s), 3 converti(s), 0 inchangé(s), 1 échec(s)"),
              std::string::npos)
        << r.sortie;
    EXPECT_TRUE(memes(fichiers(sortie), attendu));

    const auto lignes = manifeste(sortie / "manifeste.csv");
    ASSERT_EQ(lignes.size(), 4u);
    for (const tLigneManifeste& l : lignes) {
        SCOPED_TRACE(l.entree);
        EXPECT_EQ(fs::path(l.sortie).lexically_relative(sortie),
                  fs::path(l.entree).lexically_relative(entree));
        EXPECT_FALSE(l.duree.empty());
        EXPECT_EQ(l.empreinteEntree.size(), 16u);
        if (fs::path(l.entree).filename() == "casse.dxf") {
            EXPECT_EQ(l.statut, kEchec);
            EXPECT_NE(l.message.find("n'est pas un dessin DXF"), std::string::npos) << l.message;
            EXPECT_TRUE(l.empreinteSortie.empty());
        } else {
            EXPECT_EQ(l.statut, kConverti);
            EXPECT_GT(std::stoul(l.elements), 0u);
            ASSERT_FALSE(l.ecart.empty());
            EXPECT_GT(std::stod(l.ecart), 0.0);
            EXPECT_LE(std::stod(l.ecart), 0.01);
            EXPECT_EQ(l.empreinteSortie.size(), 16u);
        }
    }

    // The same in JSON lines, where --manifeste says.
    const fs::path json = temporaire / "manifeste.jsonl";
    const Resultat j =
        lancer("--lot " + chemin(entree) + " --dossier-sortie " + chemin(temporaire / "j") +
               " -j 1 --tolerance 0.01 --manifeste " + chemin(json));
    EXPECT_EQ(j.code, 1) << j.sortie;
    EXPECT_FALSE(fs::exists(temporaire / "j" / "manifeste.csv"));
    EXPECT_EQ(LireManifeste(contenu(json), FormatManifeste::JsonLignes, "json").size(), 4u);
    EXPECT_TRUE(memes(fichiers(temporaire / "j"), attendu));
}

// A re-run converts only what changed since its last success: its input,
// the options, its output gone or altered; a failure is tried again.
TEST_F(Lot, UnNouveauLotNeRefaitQueCeQuiAChange) {
    const std::string lot = "--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie) +
                            " -j 2 --tolerance 0.01";
    ASSERT_EQ(lancer(lot).code, 1);
    const fs::path plan = sortie / "a" / "plan.dxf";
    struct Cas {
        const char* nom;
        std::function<void()> changement;
        std::string options;
        std::size_t convertis;
    };
    const Cas cas[] = {
        {"rien", [] {}, "", 0},
        {"une entrée",
         [&] {
             fs::copy_file(KESTREL_SAMPLES "/logo.dxf", entree / "a" / "plan.dxf",
                           fs::copy_options::overwrite_existing);
         },
         "", 1},
        {"une sortie effacée", [&] { fs::remove(plan); }, "", 1},
        {"une sortie altérée", [&] { std::ofstream(plan, std::ios::app) << "999\n"; }, "", 1},
        {"les options", [] {}, " --polylignes", 3},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.changement();
        const auto avant = fs::last_write_time(sortie / "b" / "c" / "LOGO.DXF");
        const Resultat r = lancer(lot + c.options);
        EXPECT_EQ(r.code, 1) << r.sortie;
        EXPECT_EQ(occurrences(r.sortie, " : converti en "), c.convertis) << r.sortie;
        EXPECT_EQ(occurrences(r.sortie, " : inchangé"), 3 - c.convertis) << r.sortie;
        EXPECT_EQ(occurrences(r.sortie, "casse.dxf : échec"), 1u) << r.sortie;
        if (c.convertis < 3) {
            EXPECT_EQ(fs::last_write_time(sortie / "b" / "c" / "LOGO.DXF"), avant)
                << "un dessin inchangé n'est pas réécrit";
        }
        const auto lignes = manifeste(sortie / "manifeste.csv");
        EXPECT_EQ(lignes.size(), 4u);
    }
    // What was converted again is what a single run of the new input writes.
    const Resultat seul =
        lancer(chemin(entree / "a" / "plan.dxf") + " -o " + chemin(temporaire / "seul.dxf") +
               " --tolerance 0.01 --polylignes");
    ASSERT_EQ(seul.code, 0) << seul.sortie;
    EXPECT_EQ(contenu(plan), contenu(temporaire / "seul.dxf"));
}

// With --avec-gcode each drawing's G-code lies beside its output, as a
// single run writes it, and a re-run redoes a drawing whose program is gone
// or altered.
TEST_F(Lot, GcodeDeChaqueDessinACoteDeSaSortie) {
    const std::string options = "--tolerance 0.01 --dialecte grbl --decimales 3";
    std::map<std::string, std::string> attendu;
    for (const char* rel : {"a/plan", "b/plan", "b/c/LOGO"}) {
        const fs::path dxf = temporaire / "ref" / (std::string(rel) + ".dxf");
        const fs::path ngc = temporaire / "ref" / (std::string(rel) + ".ngc");
        fs::create_directories(dxf.parent_path());
        const std::string nom =
            std::string(rel) == "b/c/LOGO" ? "b/c/LOGO.DXF" : std::string(rel) + ".dxf";
        const Resultat s = lancer(chemin(entree / nom) + " -o " + chemin(dxf) + " --gcode " +
                                  chemin(ngc) + " " + options);
        ASSERT_EQ(s.code, 0) << s.sortie;
        attendu[nom] = contenu(dxf);
        attendu[std::string(rel) + ".ngc"] = contenu(ngc);
    }
    const std::string lot = "--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie) +
                            " -j 2 --avec-gcode " + options;
    const Resultat r = lancer(lot);
    EXPECT_EQ(r.code, 1) << r.sortie; // casse.dxf
    EXPECT_TRUE(memes(fichiers(sortie), attendu));
    EXPECT_NE(contenu(sortie / "a" / "plan.ngc").find("G17 G21 G90 G94"), std::string::npos);

    struct Cas {
        const char* nom;
        std::function<void()> changement;
        std::string lot;
        std::size_t convertis;
    };
    const fs::path programme = sortie / "b" / "plan.ngc";
    const Cas cas[] = {
        {"rien", [] {}, lot, 0},
        {"un programme effacé", [&] { fs::remove(programme); }, lot, 1},
        {"un programme altéré", [&] { std::ofstream(programme, std::ios::app) << "G0 X0\n"; }, lot,
         1},
        {"sans --avec-gcode", [] {},
         "--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie) +
             " -j 2 --tolerance 0.01",
         3},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.changement();
        const Resultat s = lancer(c.lot);
        EXPECT_EQ(s.code, 1) << s.sortie;
        EXPECT_EQ(occurrences(s.sortie, " : converti en "), c.convertis) << s.sortie;
    }
    EXPECT_EQ(contenu(programme), attendu["b/plan.ngc"]);
}

// A batch killed outright, then run again, leaves the outputs of a batch
// never interrupted, byte for byte, and one success row per drawing.
namespace {

// Starts the batch of `argv` and kills it outright as soon as its manifest
// holds more than `avant` rows: mid-run. Returns the rows then, or nothing
// when the batch ended first. The conversions it left running are waited
// for (this process is their subreaper).
std::optional<std::size_t> lancerEtTuer(std::vector<std::string> argv, const fs::path& manifesteCsv,
                                        std::size_t avant) {
    std::vector<char*> pointeurs;
    for (std::string& a : argv) {
        pointeurs.push_back(a.data());
    }
    pointeurs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointeurs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        throw std::runtime_error("posix_spawn");
    }
    std::size_t lignes = avant;
    int statut = 0;
    // Each read of the manifest while the batch rewrites it would find a
    // torn one if the batch wrote it in place.
    while (lignes <= avant) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (waitpid(pid, &statut, WNOHANG) == pid) {
            return std::nullopt;
        }
        if (fs::exists(manifesteCsv)) {
            lignes = manifeste(manifesteCsv).size();
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &statut, 0);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    return WIFSIGNALED(statut) ? std::optional(manifeste(manifesteCsv).size()) : std::nullopt;
}

} // namespace

// A batch killed outright, three times, then run to its end, leaves the
// outputs of a batch never interrupted, byte for byte, and one success row
// per drawing.
TEST(LotInterrompu, RepriseApresKill9SansPerteNiDoublon) {
    test::DossierTemporaire temporaire;
    const fs::path entree = temporaire / "plans";
    constexpr int kDessins = 9;
    for (int i = 0; i < kDessins; ++i) {
        const fs::path p =
            entree / ("serie" + std::to_string(i % 3)) / ("dessin" + std::to_string(i) + ".dxf");
        fs::create_directories(p.parent_path());
        bench::ecrireDessinGenere(p, 30, i);
    }
    const std::string options = " -j 2 --tolerance 0.01";
    const Resultat propre = lancer("--lot " + chemin(entree) + " --dossier-sortie " +
                                   chemin(temporaire / "propre") + options);
    ASSERT_EQ(propre.code, 0) << propre.sortie;

    const fs::path sortie = temporaire / "sortie";
    const fs::path manifesteCsv = sortie / "manifeste.csv";
    // Orphans of the batch come to this process, to be waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::size_t faitsAvant = 0;
    for (int tue = 0; tue < 3; ++tue) {
        const auto faits =
            lancerEtTuer({KESTREL_CONVERT, "--lot", entree.string(), "--dossier-sortie",
                          sortie.string(), "-j", "2", "--tolerance", "0.01"},
                         manifesteCsv, faitsAvant);
        ASSERT_TRUE(faits) << "le lot a fini avant d'être tué (" << tue << ")";
        ASSERT_LT(*faits, std::size_t{kDessins}) << "des dessins plus lourds";
        faitsAvant = *faits;
    }
    const std::string manifesteTue = contenu(manifesteCsv);

    const Resultat reprise =
        lancer("--lot " + chemin(entree) + " --dossier-sortie " + chemin(sortie) + options);
    ASSERT_EQ(reprise.code, 0) << reprise.sortie;
    EXPECT_GE(occurrences(reprise.sortie, " : inchangé"), faitsAvant) << manifesteTue << "\n"
                                                                      << reprise.sortie;
    EXPECT_TRUE(memes(fichiers(sortie), fichiers(temporaire / "propre")));
    const auto lignes = manifeste(manifesteCsv);
    ASSERT_EQ(lignes.size(), std::size_t{kDessins});
    std::map<std::string, int> parEntree;
    for (const tLigneManifeste& l : lignes) {
        EXPECT_EQ(l.statut, kConverti) << l.entree << " : " << l.message;
        ++parEntree[l.entree];
    }
    EXPECT_EQ(parEntree.size(), std::size_t{kDessins});
}
