/*
 * Checks typed text against the storage rule by converting it to cp1251 first and measuring the
 * result in bytes; control characters are judged by byte value alone.
 */
#include "EntryRule.h"

#include "Cp1251.h"

CheckedEntry CheckEntryText(std::string_view utf8, std::size_t maxLength) {
    std::optional<std::string> converted = cp1251::FromUtf8(utf8);
    if (!converted)
        return {{}, EntryFault::Unstorable};
    SecretText bytes(std::move(*converted));
    if (bytes.size() > maxLength)
        return {{}, EntryFault::TooLong};
    return {std::move(bytes), EntryFault::None};
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only 0x00–0x1F and 0x7F count, so every cp1251 byte from 0x80 up passes.
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}
