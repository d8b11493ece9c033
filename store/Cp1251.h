#pragma once
// Texts of this program are single-byte code page 1251 strings; the cipher and the store work
// on those bytes. These helpers convert them to and from UTF-8 at the edges, and fold letter
// case the way the store compares names.

#include <optional>
#include <string>
#include <string_view>

namespace cp1251 {

// UTF-8 to cp1251. Returns nothing when the text is not valid UTF-8 or holds a character that
// cp1251 cannot represent: such text is refused, never silently changed.
std::optional<std::string> FromUtf8(std::string_view utf8);

// cp1251 to UTF-8. Every byte has a character, so this never fails.
std::string ToUtf8(std::string_view text);

// Unicode code point of one cp1251 byte, and the reverse (nothing for unrepresentable).
char32_t ToUnicode(unsigned char byte);
std::optional<unsigned char> FromUnicode(char32_t codePoint);

// Upper-cases a cp1251 text: Latin and Cyrillic letters, including Ё and the other letters of
// the upper half.
std::string Upper(std::string_view text);

} // namespace cp1251

// A text known to be within cp1251 (the program's own texts, test data; UTF-8 in the sources)
// as cp1251. Anything else is a mistake in the source and throws std::bad_optional_access.
inline std::string Cp(std::string_view utf8) {
    return cp1251::FromUtf8(utf8).value();
}
