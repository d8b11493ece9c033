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
