// kestrel.exe: the tool's window on Windows; with /verifier, the self-check
// on the CAD program, written as a report.
#include "app/ConversionBiArc.h"
#include "app/LigneDeCommande.h"
#include "app/Verification.h"
#include "app/win32/VueWin32.h"
#include "base/Chemin.h"
#include "base/FichierAtomique.h"
#include "base/Utf.h"
#include "cad/automation/Liaison.h"
#include "entities/fctEntite.h"

#include <chrono>
#include <exception>
#include <filesystem>

namespace {

void Boite(const std::string& texte, const wchar_t* titre, UINT icone) {
    using namespace kestrel;
    MessageBoxW(nullptr, base::Large(texte, base::SiInvalide::Remplacer).c_str(), titre,
                MB_OK | icone);
}

// kestrel.exe /verifier RAPPORT.txt [PROFIL.sldlfp | DOSSIER]: the CAD program
// reached as the window reaches it, the newest installed release first; the
// profile, or the first one of the folder (by default the window's folder of
// the program's profile library). 0 when every check passed, 1 otherwise.
int Verifier(const std::vector<std::string>& arguments) {
    using namespace kestrel;
    if (arguments.size() < 2 || arguments.size() > 3) {
        Boite("Utilisation : kestrel.exe /verifier RAPPORT.txt [PROFIL.sldlfp ou DOSSIER]",
              L"Vérification", MB_ICONWARNING);
        return 2;
    }
    const std::string& sortie = arguments[1];
    tOptionsVerification options{"", TForm2::kDossierProfilsDefaut};
    if (arguments.size() == 3) {
        std::error_code ec;
        if (std::filesystem::is_directory(base::CheminNatif(arguments[2]), ec)) {
            options.bibliothequeProfils = arguments[2];
        } else {
            options.profil = arguments[2];
        }
    }
    tRapportVerification rapport;
    try {
        cad::Ref<cad::ISldWorks> application;
        std::string echecs;
        for (int version = 31; version >= 25 && !application; --version) {
            try {
                application = cad::Caster<cad::ISldWorks>(
                    cad::CreerObjet("SldWorks.application." + std::to_string(version)));
            } catch (const cad::ErreurCom& e) {
                echecs += std::string("\n") + e.what();
            }
        }
        if (!application) {
            throw cad::ErreurCom("Aucun programme de CAO joignable :" + echecs);
        }
        rapport = kestrel::Verifier(application, options);
    } catch (const std::exception& e) {
        rapport.controles.push_back({"Connexion au programme de CAO", "établie",
                                     std::string("erreur : ") + e.what(), false});
    }
    base::EcrireAtomiquement(sortie, rapport.Texte());
    Boite(std::string("Vérification ") + (rapport.Reussi() ? "réussie" : "en échec") +
              ", rapport écrit dans " + sortie,
          L"Vérification", rapport.Reussi() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return rapport.Reussi() ? 0 : 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace kestrel;
    SetProcessDPIAware();
    int code = 0;
    try {
        const auto arguments = ArgumentsUtf8(0, nullptr);
        if (!arguments.empty() && (arguments[0] == "/verifier" || arguments[0] == "/VERIFIER")) {
            cad::automation::InitialiserCom();
            code = Verifier(arguments);
            LibererEtatEntites();
            return code;
        }
    } catch (const std::exception& e) {
        Boite(e.what(), L"Erreur", MB_ICONERROR);
        LibererEtatEntites();
        return 2;
    }
    try {
        win32::VueWin32 vue;
        TForm2 form(vue);
        vue.Creer(form);
        vue.Montrer();
        // While a busy CAD program is waited for, the window's messages go
        // through its own loop: key preview (Escape) included.
        cad::automation::Patience patience;
        patience.attendre = [&vue](std::chrono::milliseconds duree) {
            cad::automation::AttendreEnTraitant(duree, [&vue] { vue.TraiterMessages(); });
        };
        struct Retour {
            cad::automation::Patience avant;
            ~Retour() { cad::automation::DefinirPatience(std::move(avant)); }
        } retour{cad::automation::DefinirPatience(std::move(patience))};
        code = vue.Boucle();
    } catch (const std::exception& e) {
        // An error that escapes the start-up or the loop: the run time's report.
        MessageBoxW(nullptr, base::Large(e.what(), base::SiInvalide::Remplacer).c_str(), L"Erreur",
                    MB_OK | MB_ICONERROR);
        code = 0;
    }
    LibererEtatEntites();
    return code;
}
