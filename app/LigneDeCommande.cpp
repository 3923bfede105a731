// POSIX: arguments and terminal already speak the user's encoding, UTF-8.
#include "app/LigneDeCommande.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kestrel {

std::vector<std::string> ArgumentsUtf8(int argc, char** argv) {
    // Skips the program's name; when argc is 0 there is no name to skip and the result is an empty
    // list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string CheminExecutable() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw std::runtime_error("Chemin du programme inconnu (" + ec.message() + ")");
    }
    // u8string yields char8_t units, which do not convert to std::string, hence the copy unit by
    // unit.
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

void ConsoleUtf8() {}

} // namespace kestrel
