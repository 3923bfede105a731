#pragma once
// Running another program and waiting for its end: how the converter runs
// each drawing of a batch in a process of its own. The conversion keeps its
// state in globals (the run's registries, the CAD application), so two
// drawings never share a process.

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::base {

class ErreurProcessus : public std::runtime_error {
  public:
    explicit ErreurProcessus(const std::string& texte) : std::runtime_error(texte) {}
};

// Runs `arguments[0]` (a path, UTF-8) with the arguments after it, each
// passed as one argument whatever it holds (blanks, quotes, accents), and
// waits for its end. Returns its exit code; a program ended by a signal
// returns 128 plus the signal's number. Raises ErreurProcessus, naming the
// program, when it cannot be started. Safe to call from several threads at
// once: each call waits for its own process only.
int Executer(const std::vector<std::string>& arguments);

// The running process's number, to name its temporary files.
long NumeroProcessus();

#ifdef _WIN32
// The command line that hands `arguments` to a program whose runtime splits
// it the usual Windows way (quotes, and backslashes before a quote doubled).
std::wstring LigneDeCommandeWindows(const std::vector<std::string>& arguments);
#endif

} // namespace kestrel::base
