/*
 * Tests the conversion between the single-byte cp1251 code page and UTF-8 or Unicode code points,
 * and its upper-casing. ToUtf8 and FromUtf8 are checked against a table of the upper half and by a
 * byte-by-byte round trip. FromUtf8 returns an optional that is empty when any character falls
 * outside the code page or the UTF-8 is invalid, so a whole text is refused rather than converted
 * in part. Upper must turn each small letter into its capital and leave every other byte as it is.
 */
#include "Cp1251.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// The upper half of the code page, 0x80..0xFF, in UTF-8. 0x98 has no character; it stands for
// the C1 control U+0098 so that every byte survives the trip through UTF-8.
const std::string kUpperHalfUtf8 = std::string("ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏ") + "ђ‘’“”•–—" + "\xC2\x98" +
                                   "™љ›њќћџ" + "\xC2\xA0" + "ЎўЈ¤Ґ¦§Ё©Є«¬" + "\xC2\xAD" + "®Ї" +
                                   "°±Ііґµ¶·ё№є»јЅѕї" + "АБВГДЕЖЗИЙКЛМНОП" + "РСТУФХЦЧШЩЪЫЬЭЮЯ" +
                                   "абвгдежзийклмноп" + "рстуфхцчшщъыьэюя";

// Both ends are included: AllBytes(0x80, 0xFF) gives 128 bytes, and from > to gives an empty
// string.
std::string AllBytes(int from, int to) {
    std::string out;
    for (int b = from; b <= to; ++b)
        out += static_cast<char>(b);
    return out;
}

} // namespace

TEST(Cp1251, UpperHalfMapsToItsCharacters) {
    // The table lists the characters in byte order, so its i-th character stands for byte 0x80 +
    // i, and both directions are checked against it.
    EXPECT_EQ(cp1251::ToUtf8(AllBytes(0x80, 0xFF)), kUpperHalfUtf8);
    EXPECT_EQ(cp1251::FromUtf8(kUpperHalfUtf8), AllBytes(0x80, 0xFF));
    EXPECT_EQ(cp1251::ToUtf8(AllBytes(0x00, 0x7F)), AllBytes(0x00, 0x7F)); // ASCII as it is
}

TEST(Cp1251, EveryByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        // FromUtf8 returns an optional, so its presence is asserted before it is dereferenced.
        const auto back = cp1251::FromUtf8(cp1251::ToUtf8(one));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, one) << b;
        EXPECT_EQ(cp1251::FromUnicode(cp1251::ToUnicode(static_cast<unsigned char>(b))), b);
    }
    const std::string all = AllBytes(0, 255);
    // Converting all 256 bytes as one text must give the same result as converting them one at a
    // time.
    EXPECT_EQ(cp1251::FromUtf8(cp1251::ToUtf8(all)), all);
}

TEST(Cp1251, RepresentableCharactersConvert) {
    // The empty text is a valid value, not a refusal. The "Ключ 7" case maps К, л, ю, ч to 0xCA,
    // 0xEB, 0xFE, 0xF7 and leaves the space and digit as ASCII.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"€", "\x88"},
        {"№", "\xB9"},
        {"Ёё", "\xA8\xB8"},
        {"\xC2\x98", "\x98"}, // the one C1 control that has a byte
        {"Ключ 7", "\xCA\xEB\xFE\xF7 7"},
    };
    for (const auto& [utf8, expected] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(cp1251::FromUtf8(utf8), expected);
    }
}

TEST(Cp1251, UnrepresentableOrInvalidTextIsRefusedWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"日", "CJK"},
        {"😀", "emoji, four bytes"},
        {"abc日", "one bad character refuses the whole text"},
        {"À", "Latin-1 letter outside cp1251"},
        {"Ω", "Greek"},
        {"\xC2\x80", "C1 control U+0080 (0x80 is Ђ)"},
        {"\xC2\x97", "C1 control U+0097"},
        {"\xC2\x99", "C1 control U+0099"},
        {"\xC0\x80", "overlong NUL"},
        {"\xC1\xBF", "overlong two bytes"},
        {"\xE0\x80\xAF", "overlong three bytes"},
        {"\xF0\x82\x82\xAC", "overlong four bytes"},
        {"\xED\xA0\x80", "high surrogate"},
        {"\xED\xBF\xBF", "low surrogate"},
        {"\xC3", "truncated two bytes"},
        {"\xE2\x82", "truncated euro sign"},
        {"a\xD0", "truncated at the end"},
        {"\x80", "lone continuation byte"},
        {"\xD0\x41", "continuation byte missing"},
        {"\xFF", "never in UTF-8"},
        {"\xF8\x88\x80\x80\x80", "five bytes"},
        {"\xF4\x90\x80\x80", "above U+10FFFF"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(why);
        // Only an empty optional counts as a refusal; any partial text returned would fail.
        EXPECT_FALSE(cp1251::FromUtf8(text).has_value());
    }
}

TEST(Cp1251, UpperFoldsLatinAndCyrillicLetters) {
    // Lower and upper case of every letter of the code page that has both.
    const std::pair<const char*, const char*> letters[] = {
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"ё", "Ё"},
        {"ђѓљњќћџ", "ЂЃЉЊЌЋЏ"},
        {"ўјґєїіѕ", "ЎЈҐЄЇІЅ"},
    };
    // Holds every byte that appears as a small letter, so the loop below checks Upper on exactly
    // the remaining bytes.
    std::set<unsigned char> lower;
    for (const auto& [small, capital] : letters) {
        SCOPED_TRACE(small);
        // value() throws if a letter were not representable, which fails the test.
        const std::string s = cp1251::FromUtf8(small).value();
        const std::string c = cp1251::FromUtf8(capital).value();
        EXPECT_EQ(cp1251::Upper(s), c);
        // Upper applied to capitals must give them back unchanged.
        EXPECT_EQ(cp1251::Upper(c), c);
        for (const char ch : s)
            lower.insert(static_cast<unsigned char>(ch));
    }
    // Everything else, capitals, digits, signs and µ (whose capital is Greek) included, stays.
    for (int b = 0; b < 256; ++b) {
        if (lower.count(static_cast<unsigned char>(b)))
            continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp1251::Upper(one), one) << b;
    }
    EXPECT_EQ(cp1251::Upper(Cp("Работа №1, ёлка!")), Cp("РАБОТА №1, ЁЛКА!"));
}
