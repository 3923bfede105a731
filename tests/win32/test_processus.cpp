// kestrel.exe run as its own process, with no CAD program installed, driven
// from outside as a user's mouse and keyboard would: the window is found by
// its class, its controls by their captions, "Connexion" is clicked, the
// message box is read and answered by clicking its button, and the window is
// closed with its close box. Nothing of the program is linked in here: what
// is checked is what a user sees, and what the program leaves on disk.
#include "tests/DossierTemporaire.h"
#include "tests/win32/TexteLarge.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every wait on the other process is bounded: a hung or crashed kestrel.exe
// fails the test with a message instead of hanging it.
constexpr auto kDelai = 15s;
constexpr UINT kDelaiMessageMs = 15000;

const char* kAccueil = "Sélectionnez le document, et cliquez sur [Connexion]...";
const char* kChargement = "Chargement de SolidWorks...";
const char* kDossierProfils = "C:\\Program Files\\SOLIDWORKS Corp\\SOLIDWORKS (3)\\lang\\french\\"
                              "weldment profiles\\iso\\";

using kestrel::test::large;
using kestrel::test::utf8;

// The build gives the program's path as the build machine sees it; under
// Wine that machine's root is drive Z:.
fs::path cheminProgramme() {
    std::string p = KESTREL_EXE;
    if (!p.empty() && p.front() == '/') {
        p = "Z:" + p;
    }
    return fs::path(large(p));
}

std::string classe(HWND h) {
    wchar_t nom[64] = {};
    GetClassNameW(h, nom, 64);
    return utf8(nom);
}

// A window's text, asked of the window itself (an edit keeps its own text):
// the system carries the request across to the other process.
std::string texte(HWND h) {
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kDelaiMessageMs, &n)) {
        throw std::runtime_error("kestrel.exe ne répond pas (texte d'une fenêtre de classe " +
                                 classe(h) + ")");
    }
    std::wstring t(n + 1, L'\0');
    DWORD_PTR lus = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()),
                             SMTO_NORMAL, kDelaiMessageMs, &lus)) {
        throw std::runtime_error("kestrel.exe ne répond pas (texte d'une fenêtre de classe " +
                                 classe(h) + ")");
    }
    t.resize(lus);
    return utf8(t);
}

LRESULT demander(HWND h, UINT message) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, message, 0, 0, SMTO_NORMAL, kDelaiMessageMs, &r)) {
        throw std::runtime_error("kestrel.exe ne répond pas (message " + std::to_string(message) +
                                 ")");
    }
    return static_cast<LRESULT>(r);
}

std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> r;
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM l) {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&r));
    return r;
}

// A left click in the middle of a control, as the system delivers it: a press
// and a release through the control's message queue.
void cliquer(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    const LPARAM milieu = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, milieu);
    PostMessageW(h, WM_LBUTTONUP, 0, milieu);
}

void taper(HWND h, WPARAM touche) {
    PostMessageW(h, WM_KEYDOWN, touche, 1);
    PostMessageW(h, WM_KEYUP, touche, static_cast<LPARAM>(0xC0000001));
}

// What a user sees of one control.
struct VueControle {
    std::string classe, texte;
    bool visible = false, actif = false;
    long valeur = 0; // list's selection, track bar's or progress bar's position
    bool operator==(const VueControle&) const = default;
};

void PrintTo(const VueControle& c, std::ostream* o) {
    *o << c.classe << " \"" << c.texte << "\"" << (c.visible ? " visible" : " cachée")
       << (c.actif ? " active" : " inactive") << " valeur " << c.valeur;
}

VueControle vueDe(HWND h) {
    VueControle c{classe(h), "", (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0,
                  IsWindowEnabled(h) != FALSE, 0};
    if (c.classe == "ComboBox") {
        c.valeur = static_cast<long>(demander(h, CB_GETCURSEL));
    } else if (c.classe == "msctls_trackbar32") {
        c.valeur = static_cast<long>(demander(h, TBM_GETPOS));
    } else if (c.classe == "msctls_progress32") {
        c.valeur = static_cast<long>(demander(h, PBM_GETPOS));
    }
    if (c.classe != "msctls_trackbar32" && c.classe != "msctls_progress32") {
        c.texte = texte(h);
    }
    return c;
}

// The controls that differ between the expected and the actual window, one
// line each; empty when they are alike.
std::string ecarts(const std::vector<VueControle>& attendus, const std::vector<VueControle>& vus) {
    if (attendus.size() != vus.size()) {
        return std::to_string(vus.size()) + " contrôles au lieu de " +
               std::to_string(attendus.size());
    }
    std::ostringstream r;
    for (std::size_t i = 0; i < vus.size(); ++i) {
        if (!(attendus[i] == vus[i])) {
            r << "\n  contrôle " << i << " : attendu ";
            PrintTo(attendus[i], &r);
            r << "\n               vu ";
            PrintTo(vus[i], &r);
        }
    }
    return r.str();
}

// A box seen while it was open.
struct VueBoite {
    std::string titre, texte;
    std::vector<std::string> boutons;
    std::string defaut;
};

// Polls until `trouver` gives a non-null answer or the time is up.
template <class T> T attendre(const std::function<T()>& trouver) {
    const auto fin = std::chrono::steady_clock::now() + kDelai;
    for (;;) {
        if (T t = trouver()) {
            return t;
        }
        if (std::chrono::steady_clock::now() > fin) {
            return T{};
        }
        std::this_thread::sleep_for(20ms);
    }
}

// kestrel.exe started from a folder of its own; killed at the end if it is
// still running, whatever the test's outcome.
class Processus {
  public:
    Processus(const fs::path& exe, const fs::path& dossierCourant) {
        STARTUPINFOW demarrage{};
        demarrage.cb = sizeof demarrage;
        std::wstring ligne = L"\"" + exe.wstring() + L"\"";
        if (!CreateProcessW(exe.wstring().c_str(), ligne.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, dossierCourant.wstring().c_str(), &demarrage, &info_)) {
            throw std::runtime_error("kestrel.exe ne démarre pas (erreur " +
                                     std::to_string(GetLastError()) + ")");
        }
    }
    ~Processus() {
        if (EnVie()) {
            TerminateProcess(info_.hProcess, 99);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;

    bool EnVie() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

    // The exit code, or nothing when the process has not ended in time.
    std::optional<DWORD> Fin() const {
        if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(kDelaiMessageMs)) !=
            WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

    // This process's visible top-level window of that class, or null.
    HWND Fenetre(const std::string& classeVoulue) const {
        struct Recherche {
            DWORD pid;
            const std::string& classe;
            HWND trouvee = nullptr;
        } r{info_.dwProcessId, classeVoulue};
        EnumWindows(
            [](HWND h, LPARAM l) {
                auto& r = *reinterpret_cast<Recherche*>(l);
                DWORD pid = 0;
                GetWindowThreadProcessId(h, &pid);
                if (pid == r.pid && IsWindowVisible(h) && classe(h) == r.classe) {
                    r.trouvee = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&r));
        return r.trouvee;
    }
    HWND Principale() const { return Fenetre("KestrelFenetre"); }
    HWND Boite() const { return Fenetre("#32770"); }

  private:
    PROCESS_INFORMATION info_{};
};

// The window has handled everything sent to it before: a message sent now is
// answered only once the command under way has returned to the loop.
void attendreRepos(HWND h) {
    demander(h, WM_NULL);
}

VueBoite lireBoite(HWND boite) {
    VueBoite v{texte(boite), "", {}, ""};
    for (HWND e : descendants(boite)) {
        if (classe(e) == "Button") {
            v.boutons.push_back(texte(e));
            if (GetWindowLongW(e, GWL_STYLE) & BS_DEFPUSHBUTTON) {
                v.defaut = v.boutons.back();
            }
        } else if (classe(e) == "Static" && !texte(e).empty()) {
            v.texte = texte(e);
        }
    }
    return v;
}

HWND boutonDe(HWND boite, const std::string& legende) {
    for (HWND e : descendants(boite)) {
        if (classe(e) == "Button" && texte(e) == legende) {
            return e;
        }
    }
    return nullptr;
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// The settings file as sections of keys, in the file's order; a line that is
// none of blank, comment, section or key=value is kept as garbage.
struct FichierIni {
    std::vector<std::string> sections;
    Ini valeurs;
    std::vector<std::string> rebut;
};

FichierIni lireIni(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::stringstream lu;
    lu << f.rdbuf();
    FichierIni r;
    std::string section;
    for (std::string l; std::getline(lu, l);) {
        if (!l.empty() && l.back() == '\r') {
            l.pop_back();
        }
        if (l.empty() || l[0] == ';' || l[0] == '#') {
            continue;
        }
        if (l.front() == '[' && l.back() == ']') {
            section = l.substr(1, l.size() - 2);
            r.sections.push_back(section);
        } else if (const auto egal = l.find('='); egal != std::string::npos && !section.empty()) {
            r.valeurs[section][l.substr(0, egal)] = l.substr(egal + 1);
        } else {
            r.rebut.push_back(l);
        }
    }
    return r;
}

bool utf8Valide(const std::string& octets) {
    return octets.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, octets.data(),
                                                 static_cast<int>(octets.size()), nullptr, 0) > 0;
}

struct Cas {
    const char* nom;
    // Kestrel.ini beside the program before it starts; none when empty.
    const char* parametres;
    // Keys pressed on the release list before connecting.
    std::vector<WPARAM> touchesListe;
    const char* version;   // shown in the list
    const char* programme; // the identifier the connection asks for
    Ini sauves;            // Kestrel.ini after closing
};

void PrintTo(const Cas& c, std::ostream* o) {
    *o << c.nom;
}

Ini ini(const char* version, Ini plus = {}) {
    Ini r{{"Connexion", {{"VersionSldWks", version}, {"DocPart", ""}}},
          {"Conversion", {{"nbArcsBySpline", "2"}}},
          {"Profil", {{"profilFileName", kDossierProfils}}}};
    for (auto& [section, cles] : plus) {
        r[section].insert(cles.begin(), cles.end());
    }
    return r;
}

class ProcessusSansCao : public ::testing::TestWithParam<Cas> {
  protected:
    kestrel::test::DossierTemporaire dossier;
    // Settings live beside the program, whatever the current folder: the two
    // differ, and the program's folder has a blank and an accent in its name.
    fs::path dossierProgramme = dossier.chemin() / large("Outils Kestrel é");
    fs::path dossierCourant = dossier.chemin() / "ailleurs";

    void SetUp() override {
        fs::create_directories(dossierProgramme);
        fs::create_directories(dossierCourant);
        fs::copy_file(cheminProgramme(), dossierProgramme / "kestrel.exe");
        if (*GetParam().parametres) {
            std::ofstream(dossierProgramme / "Kestrel.ini", std::ios::binary)
                << GetParam().parametres;
        }
    }
};

// Every control of the window, in the window's own order.
std::vector<VueControle> etatFenetre(HWND fenetre) {
    std::vector<VueControle> r;
    for (HWND e : descendants(fenetre)) {
        r.push_back(vueDe(e));
    }
    return r;
}

// The first control of that class and caption, or null.
HWND controle(HWND fenetre, const std::string& classeVoulue, const std::string& legende) {
    for (HWND e : descendants(fenetre)) {
        if (classe(e) == classeVoulue && texte(e) == legende) {
            return e;
        }
    }
    return nullptr;
}

bool visible(HWND h) {
    return (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

TEST_P(ProcessusSansCao, ConnexionRefuseeLaFenetreResteAuDemarrage) {
    const Cas& c = GetParam();
    Processus kestrel(dossierProgramme / "kestrel.exe", dossierCourant);
    const HWND fenetre =
        attendre<HWND>([&] { return kestrel.EnVie() ? kestrel.Principale() : HWND{}; });
    ASSERT_TRUE(fenetre) << "la fenêtre de kestrel.exe n'apparaît pas"
                         << (kestrel.EnVie() ? "" : " : le programme s'est arrêté");
    attendreRepos(fenetre);
    EXPECT_EQ(texte(fenetre), "Conversion de splines en arcs");

    // The start: the connection panel alone, usable; nothing converted yet.
    const HWND connexion = controle(fenetre, "Button", "Connexion");
    ASSERT_TRUE(connexion);
    const HWND panneauConnexion = GetParent(connexion);
    const HWND panneauConversion = GetParent(controle(fenetre, "Button", "Spline to Arcs"));
    const HWND panneauSoudure = GetParent(controle(fenetre, "Button", "Construction soudéee"));
    ASSERT_TRUE(panneauConversion && panneauSoudure);
    EXPECT_TRUE(visible(panneauConnexion) && IsWindowEnabled(panneauConnexion));
    EXPECT_FALSE(visible(panneauConversion));
    EXPECT_FALSE(visible(panneauSoudure));
    EXPECT_FALSE(IsWindowEnabled(controle(fenetre, "Button", "Construction soudéee")));
    HWND liste = nullptr, document = nullptr;
    for (HWND e : descendants(panneauConnexion)) {
        if (classe(e) == "ComboBox") {
            liste = e;
        } else if (classe(e) == "Edit") {
            document = e;
        }
    }
    ASSERT_TRUE(liste && document);
    EXPECT_EQ(texte(document), "");
    for (WPARAM touche : c.touchesListe) {
        taper(liste, touche);
    }
    attendreRepos(fenetre);
    EXPECT_EQ(texte(liste), c.version);
    std::vector<std::string> listesTexte;
    for (HWND e : descendants(fenetre)) {
        if (classe(e) == "Edit" && (GetWindowLongW(e, GWL_STYLE) & ES_MULTILINE)) {
            listesTexte.push_back(texte(e));
        }
    }
    EXPECT_EQ(listesTexte, (std::vector<std::string>{"", ""}));

    const std::vector<VueControle> depart = etatFenetre(fenetre);
    std::size_t ligneEtat = depart.size();
    for (std::size_t i = 0; i < depart.size(); ++i) {
        if (depart[i].texte == kAccueil) {
            ligneEtat = i;
        }
    }
    ASSERT_LT(ligneEtat, depart.size()) << "pas de ligne d'état « " << kAccueil << " »";

    // Twice: a refused connection leaves the user free to try again.
    for (int essai = 1; essai <= 2; ++essai) {
        SCOPED_TRACE("essai " + std::to_string(essai));
        cliquer(connexion);
        const HWND boite = attendre<HWND>([&] { return kestrel.Boite(); });
        ASSERT_TRUE(boite) << "aucune boîte de message après « Connexion »"
                           << (kestrel.EnVie() ? "" : " : le programme s'est arrêté");
        const VueBoite vue = lireBoite(boite);
        EXPECT_EQ(vue.titre, "Avertissement");
        // The tool's own text, which names the identifier: the system has none
        // for this code under Wine, and another per language on Windows.
        EXPECT_EQ(vue.texte, "Chaîne de classe non valide : \"" + std::string(c.programme) +
                                 "\" (aucun serveur d'automation enregistré sous ce nom)");
        EXPECT_EQ(vue.boutons, std::vector<std::string>{"OK"});
        EXPECT_EQ(vue.defaut, "OK");

        const HWND ok = boutonDe(boite, "OK");
        ASSERT_TRUE(ok);
        cliquer(ok);
        ASSERT_TRUE(attendre<bool>([&] { return !IsWindow(boite); }))
            << "la boîte ne se ferme pas au clic sur OK";
        ASSERT_TRUE(kestrel.EnVie()) << "kestrel.exe s'est arrêté après la boîte";
        attendreRepos(fenetre);

        // Every control as it was, but the status line, which keeps the last
        // text of the attempt.
        std::vector<VueControle> attendu = depart;
        attendu[ligneEtat].texte = kChargement;
        EXPECT_EQ(ecarts(attendu, etatFenetre(fenetre)), "");
        EXPECT_FALSE(kestrel.Boite()) << "une autre boîte est ouverte";
    }

    // Closed with the close box: the settings are written, the program ends
    // with 0, no error box stays in the way.
    PostMessageW(fenetre, WM_SYSCOMMAND, SC_CLOSE, 0);
    const auto code = kestrel.Fin();
    if (!code) {
        const HWND boite = kestrel.Boite();
        FAIL() << "kestrel.exe ne se termine pas à la fermeture"
               << (boite ? " ; sa boîte ouverte : « " + lireBoite(boite).texte + " »" : "")
               << (IsWindow(fenetre) ? " ; sa fenêtre est toujours là" : "");
    }
    EXPECT_EQ(*code, 0u);

    std::set<std::string> fichiers;
    for (const auto& f : fs::directory_iterator(dossierProgramme)) {
        fichiers.insert(utf8(f.path().filename().wstring()));
    }
    EXPECT_EQ(fichiers, (std::set<std::string>{"Kestrel.ini", "kestrel.exe"}));
    EXPECT_TRUE(fs::is_empty(dossierCourant)) << "rien n'est écrit dans le dossier courant";

    std::ifstream f(dossierProgramme / "Kestrel.ini", std::ios::binary);
    const std::string octets{std::istreambuf_iterator<char>(f), {}};
    EXPECT_TRUE(utf8Valide(octets));
    EXPECT_FALSE(octets.starts_with("\xEF\xBB\xBF")) << "pas de marque d'ordre des octets";
    const FichierIni sauve = lireIni(dossierProgramme / "Kestrel.ini");
    EXPECT_EQ(sauve.sections, (std::vector<std::string>{"Connexion", "Conversion", "Profil"}));
    EXPECT_EQ(sauve.valeurs, c.sauves);
    EXPECT_TRUE(sauve.rebut.empty()) << sauve.rebut.front();
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ProcessusSansCao,
    ::testing::Values(
        // First start: no settings file, the default release.
        Cas{"PremierDemarrage", "", {}, "SOLIDWORKS 2021", "SldWorks.application.29", ini("4")},
        // The release read from the settings, the stand-in engine switched off.
        Cas{"VersionDesParametres",
            "[Connexion]\r\nVersionSldWks=0\r\nMoteurAutonome=0\r\n",
            {},
            "SOLIDWORKS 2017",
            "SldWorks.application.25",
            ini("0", {{"Connexion", {{"MoteurAutonome", "0"}}}})},
        // The release chosen in the list with the keyboard, kept on closing.
        Cas{"VersionChoisieAuClavier",
            "",
            {VK_DOWN},
            "SOLIDWORKS 2022",
            "SldWorks.application.30",
            ini("5")}),
    [](const ::testing::TestParamInfo<Cas>& i) { return std::string(i.param.nom); });

} // namespace
