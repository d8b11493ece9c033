#pragma once
// What an entry field's text must be to be stored: cp1251 throughout and no longer than its
// field allows. A text that is not is refused whole, never cut or changed to fit, so that what
// is stored is exactly what was typed.

#include <optional>
#include <string>

#include <QString>

class QWidget;

enum class EntryFault { None, Unstorable, TooLong };

struct CheckedEntry {
    std::string bytes; // the text as cp1251, when it has no fault
    EntryFault fault = EntryFault::None;
};

// A character outside cp1251 (or broken UTF-16) is the fault named first, whatever the length.
CheckedEntry CheckEntry(const QString& typed, int maxLength);

// True when the cp1251 text holds a control character (NUL, tab, line feed, DEL, …), which a
// name may not: it shows as a box, or as nothing.
bool HasControlCharacter(const std::string& text);

// What a field says when it refuses a text, one sentence for each fault.
struct EntryRefusals {
    QString unstorable;
    QString tooLong;
};

// The typed text as cp1251; or nothing, once an error box owned by owner with this caption has
// said why it was refused.
std::optional<std::string> AcceptEntry(QWidget* owner, const QString& typed, int maxLength,
                                       const QString& caption, const EntryRefusals& refusals);
