// Windows: the arguments are read again from the wide command line, and the
// console is switched to UTF-8 output.
#include "app/LigneDeCommande.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <stdexcept>

namespace kestrel {

namespace {

std::string utf8(const wchar_t* texte) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, texte, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        throw std::runtime_error("Argument de la ligne de commande illisible");
    }
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texte, -1, r.data(), n, nullptr, nullptr);
    r.pop_back(); // the terminating zero
    return r;
}

} // namespace

std::vector<std::string> ArgumentsUtf8(int, char**) {
    int n = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!arguments) {
        throw std::runtime_error("Ligne de commande illisible");
    }
    std::vector<std::string> r;
    try {
        for (int i = 1; i < n; ++i) {
            r.push_back(utf8(arguments[i]));
        }
    } catch (...) {
        LocalFree(arguments);
        throw;
    }
    LocalFree(arguments);
    return r;
}

void ConsoleUtf8() {
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace kestrel
