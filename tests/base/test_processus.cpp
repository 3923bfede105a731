// Running a child program: every argument arrives whole, its exit code comes
// back, a program that cannot start is named; and the fingerprints that tell
// a changed file.
#include "base/Empreinte.h"
#include "base/FichierAtomique.h"
#include "base/Processus.h"
#include "base/Utf.h"

#include "tests/DossierTemporaire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#endif

using namespace kestrel;

namespace {

// Arguments a shell or a naive join would split, merge or change.
const std::vector<std::string> kArgumentsDifficiles = {"simple",
                                                       "deux mots",
                                                       "",
                                                       "guillemet\"dedans",
                                                       "\"entre guillemets\"",
                                                       "barre\\",
                                                       "barres\\\\\"et guillemet",
                                                       "fin en barre \\",
                                                       "accentué é€",
                                                       "tab\tulation",
                                                       "*",
                                                       "$HOME"};

} // namespace

#ifdef _WIN32
// The command line is split back, by the system's own splitter, into the
// arguments it was made from.
TEST(Processus, LigneDeCommandeWindows) {
    std::vector<std::string> arguments = {"C:\\Program Files\\kestrel-convert.exe"};
    arguments.insert(arguments.end(), kArgumentsDifficiles.begin(), kArgumentsDifficiles.end());
    const std::wstring ligne = base::LigneDeCommandeWindows(arguments);
    int n = 0;
    LPWSTR* relus = CommandLineToArgvW(ligne.c_str(), &n);
    ASSERT_NE(relus, nullptr);
    ASSERT_EQ(n, static_cast<int>(arguments.size())) << base::Utf8(std::wstring_view(ligne));
    for (int i = 1; i < n; ++i) {
        EXPECT_EQ(base::Utf8(std::wstring_view(relus[i])), arguments[static_cast<std::size_t>(i)]);
    }
    LocalFree(relus);
}
#else
TEST(Processus, ArgumentsEntiersEtCodeDeSortie) {
    test::DossierTemporaire dossier;
    const auto recu = dossier / "recu.txt";
    std::vector<std::string> arguments = {"/bin/sh", "-c",
                                          "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; "
                                          "done > \"$0\"; exit 7",
                                          recu.string()};
    arguments.insert(arguments.end(), kArgumentsDifficiles.begin(), kArgumentsDifficiles.end());
    EXPECT_EQ(base::Executer(arguments), 7);
    std::string attendu;
    for (const std::string& a : kArgumentsDifficiles) {
        attendu += a + "\n--\n";
    }
    std::ifstream f(recu);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), attendu);

    EXPECT_EQ(base::Executer({"/bin/sh", "-c", "kill -9 $$"}), 128 + 9);
    EXPECT_EQ(base::Executer({"/bin/sh", "-c", "exit 0"}), 0);
}
#endif

TEST(Processus, ProgrammeIntrouvable) {
    const std::string absent = (test::DossierTemporaire() / "absent.exe").string();
    try {
        base::Executer({absent, "x"});
        ADD_FAILURE() << "lancé";
    } catch (const base::ErreurProcessus& e) {
        EXPECT_NE(std::string(e.what()).find("Impossible de lancer " + absent), std::string::npos)
            << e.what();
    }
}

// The published FNV-1a 64 values, and a file's fingerprint is its bytes'.
TEST(Empreinte, Fnv1a64) {
    const struct {
        std::string octets;
        const char* attendu;
    } cas[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
    };
    for (const auto& c : cas) {
        base::Empreinte e;
        e.Ajouter(c.octets);
        EXPECT_EQ(e.Texte(), c.attendu) << c.octets;
    }
    // Pieces added one after another are the whole.
    base::Empreinte morceaux;
    morceaux.Ajouter("foo");
    morceaux.Ajouter("bar");
    EXPECT_EQ(morceaux.Texte(), "85944171f73967e8");

    test::DossierTemporaire dossier;
    const auto p = dossier / "f.bin";
    // Past the reader's buffer, with a zero byte in it.
    std::string gros(200000, 'x');
    gros[70000] = '\0';
    std::ofstream(p, std::ios::binary) << gros;
    base::Empreinte e;
    e.Ajouter(gros);
    EXPECT_EQ(base::EmpreinteFichier(p.string()), e.Texte());
    EXPECT_THROW(base::EmpreinteFichier((dossier / "absent").string()), base::ErreurFichier);
}
