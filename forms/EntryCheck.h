#pragma once
// The entry rule (EntryRule.h) at the fields: a refused text is named in an error box.

#include "EntryRule.h"

#include <optional>
#include <string>

#include <QString>

class QLineEdit;
class QWidget;

// The field's text through the entry rule (broken UTF-16 is a character cp1251 cannot hold).
CheckedEntry CheckEntry(const QString& typed, int maxLength);

// What a field says when it refuses a text, one sentence for each fault.
struct EntryRefusals {
    QString unstorable;
    QString tooLong;
};

// The typed text as cp1251; or nothing, once an error box owned by owner with this caption has
// said why it was refused.
std::optional<SecretText> AcceptEntry(QWidget* owner, const QString& typed, int maxLength,
                                      const QString& caption, const EntryRefusals& refusals);

// Empties a field that held a secret, overwriting what it kept of it: the text with the spare
// room of its buffer, and the undo steps, each of which holds a typed character. The field is
// left with room for the next entry, so that typing it does not move the text and leave copies
// behind (up to FieldRoom characters and undo steps).
void WipeField(QLineEdit* field);
constexpr int FieldRoom = 1024;
