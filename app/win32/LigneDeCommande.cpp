// Windows: the arguments are read again from the wide command line, and the
// console is switched to UTF-8 output.
#include "app/LigneDeCommande.h"
#include "base/Utf.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <stdexcept>
#include <string_view>

namespace kestrel {

std::vector<std::string> ArgumentsUtf8(int, char**) {
    int n = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!arguments) {
        throw std::runtime_error("Ligne de commande illisible");
    }
    std::vector<std::string> r;
    try {
        for (int i = 1; i < n; ++i) {
            // Mostly file names: one with a character changed would name
            // another file, so an argument that is not valid text is refused.
            r.push_back(base::Utf8(std::wstring_view(arguments[i])));
        }
    } catch (const base::ErreurEncodage&) {
        LocalFree(arguments);
        throw std::runtime_error("Argument de la ligne de commande illisible");
    } catch (...) {
        LocalFree(arguments);
        throw;
    }
    LocalFree(arguments);
    return r;
}

std::string CheminExecutable() {
    std::wstring chemin(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
        if (n == 0) {
            throw std::runtime_error("Chemin du programme inconnu");
        }
        if (n < chemin.size()) {
            chemin.resize(n);
            return base::Utf8(std::wstring_view(chemin));
        }
        chemin.resize(chemin.size() * 2);
    }
}

void ConsoleUtf8() {
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace kestrel
