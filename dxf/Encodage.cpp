// Texts of a drawing: the code page of files before R2007, UTF-8 after, and
// the "\U+XXXX" escapes both may hold.
#include "dxf/Dxf.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrel::dxf {

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to
// the control characters of the same number so that they come back intact.
constexpr char32_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool pageOccidentale(std::string_view codePage) {
    std::string p(codePage);
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::toupper(c); });
    // A drawing without a header names no code page; R12 writers of that
    // kind are Western.
    return p.empty() || p == "ANSI_1252" || p == "ISO8859-1" || p == "ISO8859-15";
}

void ajouterUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// The code point starting at s[i] and its length in bytes; length 0 for a
// byte that does not start a valid sequence.
std::pair<char32_t, std::size_t> lireUtf8(std::string_view s, std::size_t i) {
    const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = o(i);
    if (c < 0x80) {
        return {c, 1};
    }
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || c >= 0xF8 || i + n > s.size()) {
        return {0, 0};
    }
    char32_t v = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((o(i + k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        v = (v << 6) | (o(i + k) & 0x3F);
    }
    // An overlong form (C0 8A for a line feed), a surrogate or a value past
    // U+10FFFF is not UTF-8: taken as a character it would smuggle one in.
    constexpr char32_t kPlusPetit[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kPlusPetit[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
        return {0, 0};
    }
    return {v, n};
}

} // namespace

std::string DecoderTexte(std::string_view brut, bool utf8, std::string_view codePage) {
    std::string s;
    s.reserve(brut.size());
    const bool occidentale = !utf8 && pageOccidentale(codePage);
    for (std::size_t i = 0; i < brut.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(brut[i]);
        if (c == '\\' && i + 7 <= brut.size() && brut.substr(i + 1, 2) == "U+") {
            unsigned v = 0;
            const char* debut = brut.data() + i + 3;
            const auto r = std::from_chars(debut, debut + 4, v, 16);
            if (r.ec == std::errc() && r.ptr == debut + 4 && v != 0) {
                ajouterUtf8(s, v);
                i += 6;
                continue;
            }
        }
        if (occidentale && c >= 0x80) {
            ajouterUtf8(s, c < 0xA0 ? k1252[c - 0x80] : char32_t(c));
        } else {
            s += char(c);
        }
    }
    return s;
}

namespace {

// A control character cannot stand in a value (one line of the file): it
// goes back as the escape it may have come from.
void echappement(std::string& s, char32_t c) {
    char hex[6] = {};
    std::to_chars(hex, hex + 5, unsigned(c) | 0x10000u, 16); // keeps leading zeros
    s += "\\U+";
    for (int k = 1; k < 5; ++k) {
        s += char(std::toupper(static_cast<unsigned char>(hex[k])));
    }
}

bool controle(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::string EncoderTexte(std::string_view utf8, bool versUtf8, std::string_view codePage) {
    if (versUtf8 || !pageOccidentale(codePage)) {
        // UTF-8 drawings take it as it is; a drawing in another code page
        // gets back the bytes it gave (names pass through undecoded).
        if (std::none_of(utf8.begin(), utf8.end(),
                         [](char c) { return controle(static_cast<unsigned char>(c)); })) {
            return std::string(utf8);
        }
        std::string s;
        for (const char c : utf8) {
            if (controle(static_cast<unsigned char>(c))) {
                echappement(s, static_cast<unsigned char>(c));
            } else {
                s += c;
            }
        }
        return s;
    }
    std::string s;
    s.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [c, n] = lireUtf8(utf8, i);
        if (n == 0) {
            s += utf8[i++]; // not UTF-8: keep the byte
            continue;
        }
        i += n;
        if (c < 0x80 && controle(static_cast<unsigned char>(c))) {
            echappement(s, c);
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            s += char(c);
            continue;
        }
        const auto it = std::find(std::begin(k1252), std::end(k1252), c);
        if (it != std::end(k1252)) {
            s += char(0x80 + (it - std::begin(k1252)));
        } else if (c <= 0xFFFF) {
            echappement(s, c);
        } else {
            s += '?'; // beyond the escapes' four hex digits
        }
    }
    return s;
}

std::string Dessin::Decoder(std::string_view brut) const {
    return DecoderTexte(brut, Utf8(), codePage);
}

std::string Dessin::Encoder(std::string_view utf8) const {
    return EncoderTexte(utf8, Utf8(), codePage);
}

} // namespace kestrel::dxf
