// The entry rule of the key, password and list name fields: what is stored is exactly what was
// typed, or nothing, with the fault named; and the control characters a list name may not hold.
#include "Cp1251.h"
#include "EntryRule.h"

#include <gtest/gtest.h>

namespace {

// Each case passes UTF-8 text and a byte limit to CheckEntryText: the result is either the whole
// cp1251 text with no fault, or empty bytes with the fault set, never a partial text.
TEST(EntryRuleTest, StoresTheTypedTextWholeOrNamesTheFault) {
    // 255 copies of "Я" take 510 bytes of UTF-8 but only 255 once stored, one byte each, so they
    // must pass a limit of 255.
    const std::string cyrillic255 = [] {
        std::string s;
        for (int i = 0; i < 255; ++i)
            s += "Я";
        return s;
    }();
    const struct {
        const char* name;
        std::string utf8;
        std::size_t maxLength;
        EntryFault fault;
        // Also checked when a fault is expected: then it must be empty.
        std::string bytes; // when there is no fault
    } cases[] = {
        {"Latin letters and digits", "abc123", 255, EntryFault::None, "abc123"},
        {"Cyrillic, Ё and the upper half's signs", "Ёлка №1 €", 255, EntryFault::None,
         Cp("Ёлка №1 €")},
        {"nothing typed (the field's own rule)", "", 255, EntryFault::None, ""},
        {"255 Cyrillic letters: counted in stored bytes, not UTF-8's", cyrillic255, 255,
         EntryFault::None, std::string(255, '\xDF')},
        {"exactly the limit", std::string(10, 'a'), 10, EntryFault::None, std::string(10, 'a')},
        {"one over the limit", std::string(11, 'a'), 10, EntryFault::TooLong, ""},
        {"256 characters", std::string(256, 'a'), 255, EntryFault::TooLong, ""},
        {"a letter cp1251 lacks", "café", 255, EntryFault::Unstorable, ""},
        {"a picture outside the basic plane", "ключ🔑", 255, EntryFault::Unstorable, ""},
        {"a broken UTF-8 sequence", "ab\xD0", 255, EntryFault::Unstorable, ""},
        {"too long and unstorable: the characters are named", std::string(300, 'a') + "é", 255,
         EntryFault::Unstorable, ""},
    };
    // The last case is both over the limit and unstorable, yet expects Unstorable, so that fault
    // is reported ahead of the length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckedEntry entry = CheckEntryText(c.utf8, c.maxLength);
        EXPECT_EQ(entry.fault, c.fault);
        EXPECT_EQ(entry.bytes, c.bytes);
    }
}

// HasControlCharacter works on stored cp1251 bytes. Bytes below the space and DEL count wherever
// they stand, while the space, "~" and every byte of the upper half do not. An empty name has
// none.
TEST(EntryRuleTest, ControlCharactersAreFoundAnywhereInAName) {
    const struct {
        const char* name;
        std::string text;
        bool control;
    } cases[] = {
        {"letters, digits and signs", Cp("Рабочий список №1 (старый)"), false},
        {"the space and the last sign before DEL", " ~", false},
        {"the upper half, NBSP included", "\xA0\xFF\x80", false},
        {"a zero byte inside", std::string("ab\0cd", 5), true},
        {"a tab", "a\tb", true},
        {"a line feed at the end", "name\n", true},
        {"ESC at the start", "\x1B[31m", true},
        {"the last control character", "\x1F", true},
        {"DEL", "a\x7F", true},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasControlCharacter(c.text), c.control);
    }
}

} // namespace
