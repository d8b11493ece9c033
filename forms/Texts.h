#pragma once
// Conversions between the program's cp1251 texts and Qt's strings, at the widget boundary only.

#include "Cp1251.h"

#include <optional>
#include <string>

#include <QString>

// cp1251 bytes to a QString for a widget. Every cp1251 character is one UTF-16 unit, so the
// text is converted in place, without a UTF-8 copy between (the picker converts every name).
inline QString Q(const std::string& text) {
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* at = out.data();
    for (const char byte : text)
        *at++ = QChar(static_cast<char16_t>(cp1251::ToUnicode(static_cast<unsigned char>(byte))));
    return out;
}

// A QString from a widget to cp1251; nothing when it holds a character cp1251 lacks. A broken
// UTF-16 text (a lone surrogate) is refused too: converting it would put "?" in its place.
inline std::optional<std::string> TryCp(const QString& text) {
    if (!text.isValidUtf16())
        return std::nullopt;
    return cp1251::FromUtf8(text.toUtf8().toStdString());
}

// The longest text the key and password fields take; a longer entry is refused, never cut.
constexpr int MaxEntryLength = 255;

// The longest list name the picker takes, the same limit as the key and password fields.
constexpr int MaxListNameLength = 255;
