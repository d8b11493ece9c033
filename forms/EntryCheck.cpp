#include "EntryCheck.h"

#include "Platform.h"
#include "Texts.h"

CheckedEntry CheckEntry(const QString& typed, int maxLength) {
    std::optional<std::string> bytes = TryCp(typed);
    if (!bytes)
        return {{}, EntryFault::Unstorable};
    if (bytes->size() > static_cast<std::size_t>(maxLength))
        return {{}, EntryFault::TooLong};
    return {std::move(*bytes), EntryFault::None};
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

std::optional<std::string> AcceptEntry(QWidget* owner, const QString& typed, int maxLength,
                                       const QString& caption, const EntryRefusals& refusals) {
    CheckedEntry entry = CheckEntry(typed, maxLength);
    if (entry.fault == EntryFault::None)
        return std::move(entry.bytes);
    Platform::MessageBox(
        owner, entry.fault == EntryFault::Unstorable ? refusals.unstorable : refusals.tooLong,
        caption, Platform::BoxIcon::Error);
    return std::nullopt;
}
