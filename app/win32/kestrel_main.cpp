// kestrel.exe: the tool's window on Windows.
#include "app/ConversionBiArc.h"
#include "app/win32/VueWin32.h"
#include "base/Utf.h"
#include "entities/fctEntite.h"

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
