#pragma once
// How keys reach the clipboard: only as marked key copies, never through the primary
// selection, withdrawn when the program ends, and never as Latin-1 question marks.

#include <QString>

class QMimeData;
class QObject;

// A key as the clipboard holds it: its plain text, marked secret for clipboard managers. On X, a
// key that Latin-1 cannot hold is offered as UTF-8 only: its STRING and TEXT targets are left
// out, and requests for them (direct or in a MULTIPLE request) are refused.
QMimeData* NewKeyCopy(const QString& key);

// Puts a key on the clipboard as a key copy.
void CopyKeyToClipboard(const QString& key);

// Sets the policy up for the program, its connections living as long as context: the primary
// selection is never held, whatever the program puts on the clipboard becomes a key copy, and
// the copy is withdrawn at the end instead of being handed to the session's clipboard manager.
void GuardClipboard(QObject* context);
