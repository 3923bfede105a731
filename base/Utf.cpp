// UTF-8 <-> UTF-16, written out so that every system runs the same code and
// refuses or replaces the same sequences.
#include "base/Utf.h"

#include <cstdint>
#include <cstdio>

namespace kestrel::base {

namespace {

constexpr char32_t kRemplacement = 0xFFFD;

// Pads with zeros to at least the given number of digits: 9 with 2 digits gives 0x09.
std::string hexa(unsigned valeur, int chiffres) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", chiffres, valeur);
    return b;
}

// Above U+FFFF the character becomes a surrogate pair: U+1F600 leaves 0xF600 after the
// subtraction, whose upper ten bits give D83D and lower ten DE00.
template <class U> void ajouterUtf16(std::basic_string<U>& r, char32_t cp) {
    if (cp < 0x10000) {
        r.push_back(static_cast<U>(cp));
    } else {
        cp -= 0x10000;
        r.push_back(static_cast<U>(0xD800 + (cp >> 10)));
        r.push_back(static_cast<U>(0xDC00 + (cp & 0x3FF)));
    }
}

// The lead byte announces the length and each later byte carries six bits: U+00E9 becomes C3 A9.
// Surrogates are not checked here, so callers must keep them out.
void ajouterUtf8(std::string& r, char32_t cp) {
    if (cp < 0x80) {
        r.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        r.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        r.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        r.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <class U> std::basic_string<U> versUtf16(std::string_view s, SiInvalide si) {
    static_assert(sizeof(U) == 2, "UTF-16 code units");
    std::basic_string<U> r;
    // One unit per byte is enough room: a four-byte sequence gives two units, and a replaced
    // sequence gives one.
    r.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r.push_back(static_cast<U>(c));
            ++i;
            continue;
        }
        // The lead byte gives the length, and the range allowed for the
        // second byte: that is where overlong forms (E0 80..9F, F0 80..8F),
        // surrogates (ED A0..BF) and code points past U+10FFFF (F4 90..) are
        // ruled out. C0, C1 and F5..FF never start a sequence.
        std::size_t longueur = 0;
        unsigned bas = 0x80, haut = 0xBF;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            longueur = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            longueur = 3;
            cp = c & 0x0F;
            bas = c == 0xE0 ? 0xA0 : 0x80;
            haut = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            longueur = 4;
            cp = c & 0x07;
            bas = c == 0xF0 ? 0x90 : 0x80;
            haut = c == 0xF4 ? 0x8F : 0xBF;
        }
        // j ends on the first byte not accepted. It starts past i, so the loop moves forward even
        // when the lead byte is invalid.
        std::size_t j = i + 1;
        if (longueur != 0) {
            for (; j < i + longueur && j < n; ++j) {
                const auto d = static_cast<unsigned char>(s[j]);
                if (d < bas || d > haut) {
                    break;
                }
                // Only the second byte can have a narrowed range; the later ones take the full
                // 80..BF.
                bas = 0x80;
                haut = 0xBF;
                cp = (cp << 6) | (d & 0x3F);
            }
        }
        // A j that falls short means a bad byte or the end of the text. With Remplacer, E2 82 41
        // gives one U+FFFD, then the letter A.
        if (longueur == 0 || j != i + longueur) {
            if (si == SiInvalide::Refuser) {
                throw ErreurEncodage(
                    "Texte non valide (UTF-8 attendu) : séquence mal formée à l'octet n° " +
                    std::to_string(i + 1) + " (" + hexa(c, 2) + ")");
            }
            // The lead byte and the continuation bytes it accepted are one
            // ill-formed sequence; the byte that broke it starts the next.
            r.push_back(static_cast<U>(kRemplacement));
            i = j;
            continue;
        }
        ajouterUtf16(r, cp);
        i = j;
    }
    return r;
}

// Reads a high surrogate and the low one right after it as one character; a surrogate in any other
// position is refused or replaced.
template <class U> std::string depuisUtf16(std::basic_string_view<U> s, SiInvalide si) {
    static_assert(sizeof(U) == 2, "UTF-16 code units");
    std::string r;
    // A starting size only: one unit may need three bytes, so the string can still grow.
    r.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // The cast to uint16_t gives char16_t and wchar_t units the same unsigned value, which the
        // range tests below rely on.
        const char32_t u = static_cast<std::uint16_t>(s[i]);
        if (u < 0xD800 || u > 0xDFFF) {
            ajouterUtf8(r, u);
            ++i;
            continue;
        }
        if (u <= 0xDBFF && i + 1 < n) {
            const char32_t v = static_cast<std::uint16_t>(s[i + 1]);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200, that is U+1F600.
                ajouterUtf8(r, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (si == SiInvalide::Refuser) {
            throw ErreurEncodage("Texte non valide (UTF-16 attendu) : demi-codet isolé " +
                                 hexa(static_cast<unsigned>(u), 4) + " à l'unité n° " +
                                 std::to_string(i + 1));
        }
        ajouterUtf8(r, kRemplacement);
        // Only the lone surrogate is skipped. The unit after it is read again on its own, so an
        // ordinary character there is kept.
        ++i;
    }
    return r;
}

} // namespace

std::u16string Utf16(std::string_view utf8, SiInvalide si) {
    return versUtf16<char16_t>(utf8, si);
}

std::string Utf8(std::u16string_view utf16, SiInvalide si) {
    return depuisUtf16(utf16, si);
}

#ifdef _WIN32
// The size check in versUtf16 passes because wchar_t is 16 bits on Windows; with a 32-bit wchar_t
// this would not compile.
std::wstring Large(std::string_view utf8, SiInvalide si) {
    return versUtf16<wchar_t>(utf8, si);
}

std::string Utf8(std::wstring_view large, SiInvalide si) {
    return depuisUtf16(large, si);
}
#endif

} // namespace kestrel::base
