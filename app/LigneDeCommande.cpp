// POSIX: arguments and terminal already speak the user's encoding, UTF-8.
#include "app/LigneDeCommande.h"

namespace kestrel {

std::vector<std::string> ArgumentsUtf8(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void ConsoleUtf8() {}

} // namespace kestrel
