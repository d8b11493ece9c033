#pragma once
// Conversions between the program's cp1251 texts and Qt's strings, at the widget boundary only.

#include "Cp1251.h"

#include <optional>
#include <string>

#include <QString>

// cp1251 bytes to a QString for a widget.
inline QString Q(const std::string& text) {
    return QString::fromUtf8(cp1251::ToUtf8(text));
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
