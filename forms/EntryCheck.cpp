#include "EntryCheck.h"

#include "Platform.h"
#include "Texts.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Overwrites the whole buffer of the field's text, its spare room at both ends included, in
// place, when the field and this copy are its only holders: a text shared with anyone else (the
// caller that set it) is theirs too, and goes with them.
void WipeShared(QString text) {
    auto& buffer = text.data_ptr();
    if (!buffer.isMutable() || buffer.d_ptr()->ref_.loadRelaxed() > 2)
        return;
    const QChar* start = text.constData() - buffer.freeSpaceAtBegin();
    WipeBytes(const_cast<QChar*>(start), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
}

// An empty text with room for FieldRoom characters.
QString RoomyText() {
    QString room;
    room.reserve(FieldRoom);
    return room;
}

} // namespace

CheckedEntry CheckEntry(const QString& typed, int maxLength) {
    if (!typed.isValidUtf16())
        return {{}, EntryFault::Unstorable};
    QByteArray utf8 = typed.toUtf8();
    CheckedEntry entry = CheckEntryText(std::string_view(utf8.constData(), utf8.size()),
                                        static_cast<std::size_t>(maxLength));
    WipeBytes(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return entry;
}

std::optional<SecretText> AcceptEntry(QWidget* owner, const QString& typed, int maxLength,
                                      const QString& caption, const EntryRefusals& refusals) {
    CheckedEntry entry = CheckEntry(typed, maxLength);
    if (entry.fault == EntryFault::None)
        return std::move(entry.bytes);
    Platform::MessageBox(
        owner, entry.fault == EntryFault::Unstorable ? refusals.unstorable : refusals.tooLong,
        caption, Platform::BoxIcon::Error);
    return std::nullopt;
}

void WipeField(QLineEdit* field) {
    {
        // What the field's own signals would tell of the steps below is nothing but filler.
        const QSignalBlocker quiet(field);
        WipeShared(field->text());
        // A new text drops the undo steps but keeps their room; as many steps of filler are
        // written over them.
        field->setText(QString());
        field->insert(QString(FieldRoom, QLatin1Char('*')));
    }
    field->setText(RoomyText());
}
