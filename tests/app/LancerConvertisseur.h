#pragma once
// kestrel-convert run as a user's shell runs it (POSIX), for the tests that
// drive it from outside: its exit status and everything it printed.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace kestrel::test {

struct Resultat {
    int code;
    std::string sortie; // standard output and error together
};

// `arguments` as a shell reads them (quote paths with `chemin`).
inline Resultat lancer(const std::string& arguments) {
    const std::string commande = std::string(KESTREL_CONVERT) + " " + arguments + " 2>&1";
    FILE* f = popen(commande.c_str(), "r");
    Resultat r{-1, ""};
    std::array<char, 4096> tampon;
    while (std::fgets(tampon.data(), tampon.size(), f)) {
        r.sortie += tampon.data();
    }
    const int statut = pclose(f);
    r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return r;
}

inline std::string contenu(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

inline std::string chemin(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

} // namespace kestrel::test
