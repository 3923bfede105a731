// kestrel.exe: the tool's window on Windows.
#include "app/ConversionBiArc.h"
#include "app/win32/VueWin32.h"
#include "base/Utf.h"
#include "cad/automation/Liaison.h"
#include "entities/fctEntite.h"

#include <chrono>
#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace kestrel;
    SetProcessDPIAware();
    int code = 0;
    try {
        win32::VueWin32 vue;
        TForm2 form(vue);
        vue.Creer(form);
        vue.Montrer();
        // While a busy CAD program is waited for, the window's messages go
        // through its own loop: key preview (Escape) included.
        cad::automation::Patience patience;
        patience.attendre = [&vue](std::chrono::milliseconds duree) {
            const auto fin = std::chrono::steady_clock::now() + duree;
            for (;;) {
                vue.TraiterMessages();
                const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
                    fin - std::chrono::steady_clock::now());
                if (reste.count() <= 0) {
                    return;
                }
                MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(reste.count()),
                                          QS_ALLINPUT);
            }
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
