#pragma once
// What an entry field's text must be to be stored: cp1251 throughout and no longer than its
// field allows. A text that is not is refused whole, never cut or changed to fit, so that what
// is stored is exactly what was typed.

#include "SecretText.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class EntryFault { None, Unstorable, TooLong };

struct CheckedEntry {
    SecretText bytes; // the text as cp1251, when it has no fault
    EntryFault fault = EntryFault::None;
};

// The typed text as UTF-8. A character outside cp1251 (or a broken UTF-8 sequence) is the fault
// named first, whatever the length; the length counts stored bytes, one per character.
CheckedEntry CheckEntryText(std::string_view utf8, std::size_t maxLength);

// True when the cp1251 text holds a control character (NUL, tab, line feed, DEL, …), which a
// name may not: it shows as a box, or as nothing.
bool HasControlCharacter(std::string_view text);
