#pragma once
// Paths are UTF-8 text everywhere in the tool. Built from char8_t, a path with
// accents names the same file on every system: a narrow path would be read in
// the code page on Windows, where a name outside it cannot be reached at all.

#include <filesystem>
#include <string>

namespace kestrel::base {

inline std::filesystem::path CheminNatif(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace kestrel::base
