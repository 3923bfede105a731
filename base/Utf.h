#pragma once
// UTF-8, the tool's text encoding, to and from UTF-16, the encoding of the
// Windows API and of automation strings. Plain C++: the same code runs on
// every system, so it is tested natively as well as under Windows.
//
// Invalid input is refused: ErreurEncodage, whose text says what is wrong and
// where. Nothing is ever dropped or cut short. A caller may instead ask for
// SiInvalide::Remplacer, which puts one U+FFFD in place of each maximal
// ill-formed sequence (the usual Unicode practice: a truncated sequence is
// one U+FFFD, a byte that cannot start or continue one is one U+FFFD each;
// in UTF-16 each lone surrogate is one U+FFFD). Replacement is only for text
// that is shown and never used to find anything: messages, captions, what the
// user types into a field. A file name, a command-line argument or a text
// handed to the CAD program is refused instead, because a name with a
// character changed silently names another file, or none.
//
// UTF-8 encodings of surrogates (ED A0..BF ..), overlong forms and code
// points above U+10FFFF are ill-formed. U+0000 and noncharacters such as
// U+FFFF are valid characters and pass through.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrel::base {

class ErreurEncodage : public std::runtime_error {
  public:
    explicit ErreurEncodage(const std::string& texte) : std::runtime_error(texte) {}
};

enum class SiInvalide { Refuser, Remplacer };

std::u16string Utf16(std::string_view utf8, SiInvalide si = SiInvalide::Refuser);
std::string Utf8(std::u16string_view utf16, SiInvalide si = SiInvalide::Refuser);

#ifdef _WIN32
// The same, in the wchar_t strings of the Windows API (16 bits there).
std::wstring Large(std::string_view utf8, SiInvalide si = SiInvalide::Refuser);
std::string Utf8(std::wstring_view large, SiInvalide si = SiInvalide::Refuser);
#endif

} // namespace kestrel::base
