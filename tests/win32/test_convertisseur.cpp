// kestrel-convert.exe as a Windows user's console runs it: file names with
// accents and with letters outside the system's code page reach the program
// whole, the drawing is written under its own name, and the messages come out
// in UTF-8 with their accents.
#include "base/Chemin.h"
#include "tests/DossierTemporaire.h"
#include "tests/win32/TexteLarge.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

using kestrel::base::CheminNatif;
using kestrel::test::large;

struct Resultat {
    DWORD code = 0;
    std::string sortie; // standard output and error together, as bytes
};

// Runs the converter in `dossier` with a wide command line, the way the
// console hands it over, and collects what it writes.
Resultat lancer(const fs::path& dossier, const std::string& argumentsUtf8) {
    SECURITY_ATTRIBUTES heritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lecture = nullptr, ecriture = nullptr;
    if (!CreatePipe(&lecture, &ecriture, &heritable, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    SetHandleInformation(lecture, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = ecriture;
    si.hStdError = ecriture;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring ligne =
        L"\"" + fs::path(KESTREL_CONVERT).wstring() + L"\" " + large(argumentsUtf8);
    PROCESS_INFORMATION pi{};
    const BOOL lance = CreateProcessW(nullptr, ligne.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      dossier.wstring().c_str(), &si, &pi);
    CloseHandle(ecriture);
    if (!lance) {
        CloseHandle(lecture);
        throw std::runtime_error("kestrel-convert.exe ne démarre pas");
    }
    Resultat r;
    char tampon[4096];
    DWORD lus = 0;
    while (ReadFile(lecture, tampon, sizeof tampon, &lus, nullptr) && lus > 0) {
        r.sortie.append(tampon, lus);
    }
    CloseHandle(lecture);
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &r.code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

TEST(ConvertisseurWindows, NomsDeFichiersHorsDeLaPageDeCode) {
    kestrel::test::DossierTemporaire temporaire;
    const fs::path dossier = temporaire.chemin();
    struct Cas {
        const char* sousDossier;
        const char* entree;
        const char* sortie;
    };
    const Cas cas[] = {
        {"Pièces", "entrée.dxf", "sortie à l'échelle.dxf"},
        {"Чертежи", "деталь.dxf", "дуги ø.dxf"},
    };
    for (const Cas& c : cas) {
        fs::create_directories(dossier / CheminNatif(c.sousDossier));
        fs::copy_file(fs::path(KESTREL_SAMPLES) / "melange.dxf",
                      dossier / CheminNatif(c.sousDossier) / CheminNatif(c.entree));
        const std::string entree = std::string(c.sousDossier) + "\\" + c.entree;
        const std::string sortie = std::string(c.sousDossier) + "\\" + c.sortie;
        const Resultat r = lancer(dossier, "\"" + entree + "\" -o \"" + sortie + "\"");
        EXPECT_EQ(r.code, 0u) << c.sousDossier << " : " << r.sortie;
        EXPECT_TRUE(fs::is_regular_file(dossier / CheminNatif(sortie))) << sortie;
        // The message names the file as the user typed it, in UTF-8.
        EXPECT_NE(r.sortie.find("Dessin converti enregistré : " + sortie), std::string::npos)
            << r.sortie;
        std::size_t fichiers = 0;
        for ([[maybe_unused]] const auto& f :
             fs::directory_iterator(dossier / CheminNatif(c.sousDossier))) {
            ++fichiers;
        }
        EXPECT_EQ(fichiers, 2u) << c.sousDossier << " : l'entrée et la sortie, rien d'autre";

        // A missing drawing is named whole in the error.
        const std::string absent = std::string(c.sousDossier) + "\\absent é.dxf";
        const Resultat e = lancer(dossier, "\"" + absent + "\" -o x.dxf");
        EXPECT_EQ(e.code, 1u) << e.sortie;
        EXPECT_NE(e.sortie.find("Impossible d'ouvrir le dessin : " + absent), std::string::npos)
            << e.sortie;
    }
}

TEST(ConvertisseurWindows, ApercuSousSonNom) {
    // The picture's name, outside the code page too, reaches the file system
    // whole, and the picture lands beside the drawing and nothing else.
    kestrel::test::DossierTemporaire temporaire;
    const fs::path dossier = temporaire.chemin();
    fs::create_directories(dossier / CheminNatif("Чертежи"));
    fs::copy_file(fs::path(KESTREL_SAMPLES) / "melange.dxf",
                  dossier / CheminNatif("Чертежи") / "melange.dxf");
    const std::string apercu = "Чертежи\\aperçu ø.svg";
    const Resultat r = lancer(dossier, "\"Чертежи\\melange.dxf\" -o \"Чертежи\\arcs.dxf\" "
                                       "--tolerance 0.01 --apercu \"" +
                                           apercu + "\"");
    EXPECT_EQ(r.code, 0u) << r.sortie;
    EXPECT_NE(r.sortie.find("Aperçu enregistré : " + apercu), std::string::npos) << r.sortie;
    EXPECT_GT(fs::file_size(dossier / CheminNatif(apercu)), 0u);
    std::size_t fichiers = 0;
    for ([[maybe_unused]] const auto& f :
         fs::directory_iterator(dossier / CheminNatif("Чертежи"))) {
        ++fichiers;
    }
    EXPECT_EQ(fichiers, 3u) << "l'entrée, le dessin et l'aperçu, rien d'autre";
}

// A batch: each drawing is converted by kestrel-convert.exe started again
// for it, and names with blanks and letters outside the code page reach
// that run whole, both ways.
TEST(ConvertisseurWindows, LotDeDessinsAuxNomsDifficiles) {
    kestrel::test::DossierTemporaire temporaire;
    const fs::path dossier = temporaire.chemin();
    const fs::path plans = dossier / CheminNatif("Plans à couper");
    fs::create_directories(plans / CheminNatif("Чертежи"));
    fs::create_directories(plans / "a b");
    fs::copy_file(fs::path(KESTREL_SAMPLES) / "melange.dxf",
                  plans / CheminNatif("Чертежи") / CheminNatif("деталь ø.dxf"));
    fs::copy_file(fs::path(KESTREL_SAMPLES) / "support.dxf", plans / "a b" / "plan.dxf");
    std::ofstream(plans / "casse.dxf") << "pas un dessin\n";

    const Resultat r =
        lancer(dossier, "--lot \"Plans à couper\" --dossier-sortie \"Sortie ø\" -j 2 "
                        "--tolerance 0.01");
    EXPECT_EQ(r.code, 1u) << r.sortie;
    EXPECT_NE(r.sortie.find("3 dessin(s), 2 converti(s), 0 inchangé(s), 1 échec(s)"),
              std::string::npos)
        << r.sortie;
    for (const char* rel : {"Чертежи\\деталь ø.dxf", "a b\\plan.dxf"}) {
        const Resultat seul = lancer(dossier, "\"Plans à couper\\" + std::string(rel) +
                                                  "\" -o seul.dxf --tolerance 0.01");
        ASSERT_EQ(seul.code, 0u) << seul.sortie;
        std::ifstream lot(dossier / CheminNatif("Sortie ø") / CheminNatif(rel), std::ios::binary);
        std::ifstream attendu(dossier / "seul.dxf", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lot), {}),
                  std::string(std::istreambuf_iterator<char>(attendu), {}))
            << rel;
    }
    std::ifstream m(dossier / CheminNatif("Sortie ø") / "manifeste.csv", std::ios::binary);
    const std::string manifeste((std::istreambuf_iterator<char>(m)), {});
    EXPECT_NE(manifeste.find("деталь ø.dxf,converti,"), std::string::npos) << manifeste;
    EXPECT_NE(manifeste.find("casse.dxf,echec,"), std::string::npos) << manifeste;
}

} // namespace
