// UTF-8 <-> UTF-16: the exact units and bytes of valid text both ways, and
// what becomes of ill-formed input, refused or replaced.
#include "base/Utf.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace kestrel::base;
using namespace std::literals;

namespace {

// One text written in both encodings. Each side must convert to exactly the other, so a row checks
// both directions.
struct CasValide {
    const char* nom;
    // Holds its own length, so a zero byte inside the text counts: with the s suffix "a\0b" is
    // three bytes, where a plain literal would stop after "a".
    std::string utf8;
    std::u16string utf16;
};

// Rows sit on both sides of each point where the encoded length changes: U+007F and U+0080, U+07FF
// and U+0800, U+FFFF and U+10000. They also cover the neighbours of the surrogate range, U+D7FF
// and U+E000, and the last character, U+10FFFF. Literals such as "Pi\xC3\xA8" "ce" are cut in two
// because a hex escape takes every hex digit after it, and "c" and "e" are hex digits.
const CasValide kValides[] = {
    {"vide", "", u""},
    {"ascii", "Kestrel 2.dxf", u"Kestrel 2.dxf"},
    {"nulInterieur", "a\0b"s, u"a\0b"s},
    {"dernierAscii", "\x7F", u"\x7F"},
    {"premierDeuxOctets", "\xC2\x80", u"\x80"},
    {"accents",
     "Pi\xC3\xA8"
     "ce \xC3\xB8",
     u"Pi\xE8"
     u"ce \xF8"},
    {"dernierDeuxOctets", "\xDF\xBF", u"\x7FF"},
    {"premierTroisOctets", "\xE0\xA0\x80", u"\x800"},
    {"euro", "\xE2\x82\xAC", u"\x20AC"},
    {"cyrillique", "\xD0\xA7\xD0\xB5\xD1\x80\xD1\x82\xD1\x91\xD0\xB6",
     u"\x427\x435\x440\x442\x451\x436"},
    {"avantLesDemiCodets", "\xED\x9F\xBF", u"\xD7FF"},
    {"apresLesDemiCodets", "\xEE\x80\x80", u"\xE000"},
    {"nonCaractereFFFF", "\xEF\xBF\xBF", u"\xFFFF"},
    {"premierHorsPlan", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
    {"visageHorsPlan", "x\xF0\x9F\x98\x80y", u"x\xD83D\xDE00y"},
    {"dernierCaractere", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
};

// Ill-formed UTF-8, and what replacement makes of it: one U+FFFD for a
// sequence cut short, one for each byte that cannot start or continue one.
struct CasUtf8Invalide {
    const char* nom;
    std::string utf8;
    std::u16string remplace;
    std::size_t octet; // 1-based position of the first ill-formed sequence
};

// The count of U+FFFD depends on how far the bytes could still have been a character. E2 82 is a
// good start of a three-byte sequence, so cut short it gives one mark, and the "z" after it is
// kept. In E0 80 AF the 80 may not follow E0, so E0 falls alone, then 80 and AF as stray
// continuations: three marks.
const CasUtf8Invalide kUtf8Invalides[] = {
    {"deuxOctetsTronqueEnFin", "caf\xC3", u"caf\xFFFD", 4},
    {"deuxOctetsInterrompu", "a\xC3(b", u"a\xFFFD(b", 2},
    {"troisOctetsTronque", "\xE2\x82", u"\xFFFD", 1},
    {"troisOctetsInterrompu", "\xE2\x82z", u"\xFFFDz", 1},
    {"interrompuParUnAutreDebut", "\xE2\x82\xE2\x82\xAC", u"\xFFFD\x20AC", 1},
    {"quatreOctetsTronque", "ok\xF0\x9F\x98", u"ok\xFFFD", 3},
    {"suiteIsolee", "\x80", u"\xFFFD", 1},
    {"suitesIsolees", "a\xBF\x80", u"a\xFFFD\xFFFD", 2},
    {"surlongDeuxOctets", "\xC0\xAF", u"\xFFFD\xFFFD", 1},
    {"surlongC1", "\xC1\xBF", u"\xFFFD\xFFFD", 1},
    {"surlongTroisOctets", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD", 1},
    {"surlongQuatreOctets", "\xF0\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD", 1},
    {"demiCodetEncode", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", 1},
    {"paireEncodeeEnDeux", "\xED\xA0\xBD\xED\xB8\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD", 1},
    {"auDelaDe10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD", 1},
    {"debutF5", "\xF5\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD", 1},
    {"octetsFF", "\xFF\xFE", u"\xFFFD\xFFFD", 1},
    {"latin1",
     "Pi\xE8"
     "ce.dxf",
     u"Pi\xFFFD"
     u"ce.dxf",
     3},
};

struct CasUtf16Invalide {
    const char* nom;
    std::u16string utf16;
    std::string remplace;
    std::size_t unite; // 1-based position of the first lone surrogate
};

// U+FFFD is EF BF BD in UTF-8. In hautPuisPaire the first D83D has no low half after it and is
// replaced alone; the second must still pair with DE00 and give U+1F600, so a converter may not
// swallow the unit that follows a lone high half.
const CasUtf16Invalide kUtf16Invalides[] = {
    {"hautIsoleAuMilieu", u"a\xD800z", "a\xEF\xBF\xBDz", 2},
    {"hautIsoleEnFin", u"ab\xD83D", "ab\xEF\xBF\xBD", 3},
    {"basIsole", u"\xDC00", "\xEF\xBF\xBD", 1},
    {"paireInversee", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", 1},
    {"hautPuisPaire", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", 1},
    {"hautSuiviDUnCaractere", u"\xDBFF\xE000", "\xEF\xBF\xBD\xEE\x80\x80", 1},
};

} // namespace

TEST(Utf, TexteValideDansLesDeuxSens) {
    for (const auto& c : kValides) {
        // The mode only matters for ill-formed input: valid text must come out the same under
        // both.
        for (const SiInvalide si : {SiInvalide::Refuser, SiInvalide::Remplacer}) {
            EXPECT_EQ(Utf16(c.utf8, si), c.utf16) << c.nom;
            EXPECT_EQ(Utf8(c.utf16, si), c.utf8) << c.nom;
        }
    }
}

TEST(Utf, Utf8MalFormeRefuseAvecSaPosition) {
    for (const auto& c : kUtf8Invalides) {
        try {
            // Without a second argument the conversion refuses, so reaching the next line is a
            // failure. ADD_FAILURE lets the remaining rows run.
            Utf16(c.utf8);
            ADD_FAILURE() << c.nom << " : accepté";
        } catch (const ErreurEncodage& e) {
            // Searching backwards from position 0 can only match at the very start, so this checks
            // the prefix of the message.
            EXPECT_EQ(std::string(e.what()).rfind("Texte non valide (UTF-8 attendu) : ", 0), 0u)
                << e.what();
            // The space after the number ends it: without it, an expected 1 would also match a
            // reported 12.
            EXPECT_NE(std::string(e.what()).find("octet n° " + std::to_string(c.octet) + " "),
                      std::string::npos)
                << c.nom << " : " << e.what();
        }
    }
}

TEST(Utf, Utf8MalFormeRemplaceSequenceParSequence) {
    for (const auto& c : kUtf8Invalides) {
        EXPECT_EQ(Utf16(c.utf8, SiInvalide::Remplacer), c.remplace) << c.nom;
    }
}

TEST(Utf, DemiCodetIsoleRefuseAvecSaPosition) {
    for (const auto& c : kUtf16Invalides) {
        try {
            Utf8(c.utf16);
            ADD_FAILURE() << c.nom << " : accepté";
        } catch (const ErreurEncodage& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Texte non valide (UTF-16 attendu) : ", 0), 0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("unité n° " + std::to_string(c.unite)),
                      std::string::npos)
                << c.nom << " : " << e.what();
        }
    }
}

TEST(Utf, DemiCodetIsoleRemplace) {
    for (const auto& c : kUtf16Invalides) {
        EXPECT_EQ(Utf8(c.utf16, SiInvalide::Remplacer), c.remplace) << c.nom;
    }
}

// Every character, from U+0000 to U+10FFFF, there and back: the UTF-16 side
// is built by hand, and the UTF-8 length of each range is known.
TEST(Utf, AllerRetourDeTousLesCaracteres) {
    std::u16string tous;
    std::size_t octets = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters, and a lone one would make the strict conversion below
        // throw.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        if (cp < 0x10000) {
            tous.push_back(static_cast<char16_t>(cp));
        } else {
            // A character past U+FFFF is split into its upper and lower ten bits after taking off
            // 0x10000. U+1F600 leaves F600: the upper bits are 3D, giving D83D, and the lower ones
            // 200, giving DE00.
            tous.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            tous.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        // Sums up to 128 x 1 + 1920 x 2 + 61440 x 3 + 1048576 x 4 = 4382592 bytes.
        octets += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    const std::string utf8 = Utf8(tous);
    EXPECT_EQ(utf8.size(), octets);
    // Compared with EXPECT_TRUE, since EXPECT_EQ would print both strings on failure, each over
    // two million units long.
    EXPECT_TRUE(Utf16(utf8) == tous);
    // What replacement gives back is valid text: it goes back and forth
    // strictly.
    for (const auto& c : kUtf8Invalides) {
        const std::u16string r = Utf16(c.utf8, SiInvalide::Remplacer);
        // Both calls use the refusing mode, so any ill-formed remainder would throw here.
        EXPECT_EQ(Utf16(Utf8(r)), r) << c.nom;
    }
}

#ifdef _WIN32
// The wchar_t strings of the Windows API get the same units, and the
// system's own conversion agrees on valid text and refuses what is refused.
TEST(Utf, ChainesLargesDeWindows) {
    for (const auto& c : kValides) {
        // wchar_t is 16 bits wide on Windows, so each UTF-16 unit is copied as it is, surrogates
        // included.
        const std::wstring large(c.utf16.begin(), c.utf16.end());
        EXPECT_EQ(Large(c.utf8), large) << c.nom;
        EXPECT_EQ(Utf8(large), c.utf8) << c.nom;
        // MultiByteToWideChar fails on a length of zero, so the empty row cannot be compared with
        // the system.
        if (!c.utf8.empty()) {
            // With no output buffer the call returns the number of units needed. The input length
            // is given explicitly, so no terminator is counted.
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                              static_cast<int>(c.utf8.size()), nullptr, 0);
            std::wstring systeme(static_cast<std::size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                static_cast<int>(c.utf8.size()), systeme.data(), n);
            EXPECT_EQ(systeme, large) << c.nom;
        }
    }
    for (const auto& c : kUtf8Invalides) {
        EXPECT_THROW(Large(c.utf8), ErreurEncodage) << c.nom;
        EXPECT_EQ(Large(c.utf8, SiInvalide::Remplacer),
                  std::wstring(c.remplace.begin(), c.remplace.end()))
            << c.nom;
        // Zero is the system's failure result; MB_ERR_INVALID_CHARS makes it fail on ill-formed
        // bytes instead of replacing them.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(),
                                      static_cast<int>(c.utf8.size()), nullptr, 0),
                  0)
            << c.nom << " : le système l'accepte";
    }
    for (const auto& c : kUtf16Invalides) {
        const std::wstring large(c.utf16.begin(), c.utf16.end());
        EXPECT_THROW(Utf8(large), ErreurEncodage) << c.nom;
        EXPECT_EQ(Utf8(large, SiInvalide::Remplacer), c.remplace) << c.nom;
    }
}
#endif
