/*
 * Launches a program, waits for it and returns its exit code, with one implementation per
 * platform. On Windows the arguments are quoted into a single command line for the child to split
 * again; elsewhere they pass as separate strings. In both, an empty list or a failed launch raises
 * ErreurProcessus with the same wording.
 */
#include "base/Processus.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "base/Utf.h"
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kestrel::base {

namespace {

std::string texteLancement(const std::vector<std::string>& arguments, int erreur) {
    return "Impossible de lancer " + (arguments.empty() ? std::string("(rien)") : arguments[0]) +
           " (" + std::strerror(erreur) + ")";
}

} // namespace

#ifdef _WIN32

std::wstring LigneDeCommandeWindows(const std::vector<std::string>& arguments) {
    std::wstring ligne;
    for (const std::string& a : arguments) {
        const std::wstring large = Large(a);
        if (!ligne.empty()) {
            ligne += L' ';
        }
        // An empty argument needs its quotes, or it would vanish from the line. Without blanks or
        // quotes, backslashes are literal, so C:\a\b goes through unchanged.
        if (!large.empty() && large.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            ligne += large;
            continue;
        }
        ligne += L'"';
        std::size_t barres = 0;
        for (const wchar_t c : large) {
            if (c == L'\\') {
                ++barres;
            } else if (c == L'"') {
                // The backslashes before a quote are doubled, and the quote escaped.
                ligne.append(2 * barres + 1, L'\\');
                ligne += c;
                barres = 0;
            } else {
                ligne.append(barres, L'\\');
                ligne += c;
                barres = 0;
            }
        }
        // Backslashes before the closing quote are doubled too.
        ligne.append(2 * barres, L'\\');
        ligne += L'"';
    }
    return ligne;
}

int Executer(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        throw ErreurProcessus(texteLancement(arguments, EINVAL));
    }
    // The runtime's spawn joins its arguments with blanks and nothing else:
    // each one is quoted here as the child's runtime will split it.
    std::vector<std::wstring> larges;
    larges.push_back(Large(arguments[0]));
    larges.push_back(LigneDeCommandeWindows(arguments));
    // The whole line is one element and already starts with the program's name. The pointers
    // borrow from larges, which must not change until the spawn returns.
    const wchar_t* argv[] = {larges[1].c_str(), nullptr};
    const intptr_t code = _wspawnv(_P_WAIT, larges[0].c_str(), argv);
    if (code == -1) {
        throw ErreurProcessus(texteLancement(arguments, errno));
    }
    return static_cast<int>(code);
}

long NumeroProcessus() {
    return _getpid();
}

#else

int Executer(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        throw ErreurProcessus(texteLancement(arguments, EINVAL));
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, and takes argv[0] as a path without searching
    // PATH.
    if (const int e = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
        throw ErreurProcessus(texteLancement(arguments, e));
    }
    int statut = 0;
    // A signal handler can interrupt the wait; starting again keeps the child's exit status from
    // being lost.
    while (waitpid(pid, &statut, 0) == -1) {
        if (errno != EINTR) {
            throw ErreurProcessus("Fin de " + arguments[0] + " inconnue (" + std::strerror(errno) +
                                  ")");
        }
    }
    // A child killed by signal 9 gives 137.
    if (WIFSIGNALED(statut)) {
        return 128 + WTERMSIG(statut);
    }
    return WEXITSTATUS(statut);
}

long NumeroProcessus() {
    return static_cast<long>(getpid());
}

#endif

} // namespace kestrel::base
