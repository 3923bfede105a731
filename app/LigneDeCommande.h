#pragma once
// The command line and the console in UTF-8, the tool's text encoding, on
// every system. On Windows the narrow arguments are in the system's code page,
// which cannot hold every file name, and the console shows the code page
// unless told otherwise.

#include <string>
#include <vector>

namespace kestrel {

// The program's arguments, without the program's name, in UTF-8.
std::vector<std::string> ArgumentsUtf8(int argc, char** argv);

// The running program's own file, in UTF-8 (raises std::runtime_error when
// the system does not say).
std::string CheminExecutable();

// Makes the console show the UTF-8 the program writes (accents included).
void ConsoleUtf8();

} // namespace kestrel
