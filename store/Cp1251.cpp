/*
 * Maps each cp1251 byte to one Unicode code point and back, and builds the UTF-8 and case
 * conversions on that mapping. Bytes below 0x80 stand for themselves, 0xC0..0xFF form one
 * contiguous run of code points, and 0x80..0xBF go through a 64-entry table that both directions
 * share, so the two mappings stay inverse. FromUtf8 decodes one sequence at a time and refuses the
 * whole text at the first invalid or unmappable character, while ToUtf8 cannot fail.
 */
#include "Cp1251.h"

#include <array>

namespace cp1251 {
namespace {

// 0x80..0xBF of the code page; 0xC0..0xFF are А..я in Unicode order. 0x98 has no character in
// cp1251; it is mapped to the C1 control U+0098 so that every byte still has a round trip.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// Folds one byte to its upper-case byte. ASCII a..z and the run 0xE0..0xFF each sit 0x20 above
// their capitals, so 0xE0 becomes 0xC0, and the letters of 0x80..0xBF are paired one by one. Any
// other byte, capitals and non-letters included, comes back unchanged.
unsigned char UpperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xE0)
        return c - 0x20; // а..я
    switch (c) {
    case 0xB8:
        return 0xA8; // ё
    case 0x90:
        return 0x80; // ђ
    case 0x83:
        return 0x81; // ѓ
    case 0x9A:
        return 0x8A; // љ
    case 0x9C:
        return 0x8C; // њ
    case 0x9D:
        return 0x8D; // ќ
    case 0x9E:
        return 0x8E; // ћ
    case 0x9F:
        return 0x8F; // џ
    case 0xA2:
        return 0xA1; // ў
    case 0xBC:
        return 0xA3; // ј
    case 0xB4:
        return 0xA5; // ґ
    case 0xBA:
        return 0xAA; // є
    case 0xBF:
        return 0xAF; // ї
    case 0xB3:
        return 0xB2; // і
    case 0xBE:
        return 0xBD; // ѕ
    default:
        return c;
    }
}

// Writes one code point as one to three UTF-8 bytes; every value ToUnicode returns is below
// 0x10000, so no four-byte form is needed. Example: 0x0415 gives 0xC0|0x10 = 0xD0, then 0x80|0x15
// = 0x95.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char32_t ToUnicode(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    // 0xC0..0xFF map to consecutive code points: 0xC5 gives 0x0410 + 5 = 0x0415, and the table
    // takes the remaining 0x80..0xBF at index byte - 0x80.
    if (byte >= 0xC0)
        return char32_t(0x0410 + (byte - 0xC0));
    return kUpperHalf[byte - 0x80];
}

std::optional<unsigned char> FromUnicode(char32_t codePoint) {
    if (codePoint < 0x80)
        return static_cast<unsigned char>(codePoint);
    if (codePoint >= 0x0410 && codePoint <= 0x044F)
        return static_cast<unsigned char>(codePoint - 0x0410 + 0xC0);
    // A code point found at index i maps back to byte 0x80 + i, the reverse of ToUnicode's lookup.
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t len;
        if (lead < 0x80) {
            cp = lead;
            len = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            len = 4;
        } else {
            return std::nullopt;
        }
        // A sequence that runs past the end of the text refuses the text, as does a continuation
        // byte not of the form 10xxxxxx.
        if (i + len > utf8.size())
            return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Overlong forms and surrogates are not valid UTF-8.
        static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0 80 decodes to 0, below the two-byte minimum 0x80, so it is refused; len is
        // 1..4 here, so the index stays in range.
        if (cp < kMinForLength[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return std::nullopt;
        // A well-formed character that cp1251 has no byte for still refuses the whole text.
        const auto byte = FromUnicode(cp);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
        i += len;
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text)
        AppendUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return out;
}

} // namespace cp1251
