// Texts between cp1251 and UTF-8: whatever converts comes back exactly, every cp1251 text
// survives the trip through UTF-8, and upper-casing keeps the length and is done after once.

#include "Cp1251.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as UTF-8.
    if (const auto text = cp1251::FromUtf8(input)) {
        FUZZ_CHECK(text->size() <= input.size());
        FUZZ_CHECK(cp1251::ToUtf8(*text) == input);
    }

    // The input as cp1251.
    const std::string utf8 = cp1251::ToUtf8(input);
    FUZZ_CHECK(utf8.size() >= input.size());
    const auto back = cp1251::FromUtf8(utf8);
    FUZZ_CHECK(back.has_value() && *back == input);

    const std::string upper = cp1251::Upper(input);
    FUZZ_CHECK(upper.size() == input.size());
    FUZZ_CHECK(cp1251::Upper(upper) == upper);
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(cp1251::FromUnicode(cp1251::ToUnicode(byte)) == byte);
    }
    return 0;
}
