#include "EntryCheck.h"

#include "Platform.h"
#include "Texts.h"

CheckedEntry CheckEntry(const QString& typed, int maxLength) {
    if (!typed.isValidUtf16())
        return {{}, EntryFault::Unstorable};
    const QByteArray utf8 = typed.toUtf8();
    return CheckEntryText(std::string_view(utf8.constData(), utf8.size()),
                          static_cast<std::size_t>(maxLength));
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
