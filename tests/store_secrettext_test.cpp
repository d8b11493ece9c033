// The text type of secrets: it copies and moves like a value, compares in full, and overwrites the
// plain string it is made from.
#include "SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Makes a SecretText from a plain string and reports whether the string's bytes (its room, not
// only its length: what the heap or the stack would keep) were overwritten.
bool TakingWipes(std::string plain) {
    const std::string expected = plain;
    const char* room = plain.data();
    const std::size_t length = plain.size();
    const SecretText taken(std::move(plain));
    // The string still owns its room once it is cleared; it must hold zeros only.
    return taken == expected && plain.empty() && plain.data() == room &&
           std::all_of(room, room + length, [](char c) { return c == '\0'; });
}

TEST(SecretText, TakingAPlainStringOverwritesIt) {
    EXPECT_TRUE(TakingWipes("short"));               // within the string object itself
    EXPECT_TRUE(TakingWipes(std::string(300, 'p'))); // on the heap
    EXPECT_TRUE(TakingWipes(std::string()));
}

TEST(SecretText, CopiesAndMovesLikeAValue) {
    SecretText text("пароль");
    SecretText copy = text;
    EXPECT_EQ(copy, text);
    EXPECT_NE(copy.data(), text.data()); // a memory of its own

    SecretText moved = std::move(copy);
    EXPECT_EQ(moved, "пароль");
    EXPECT_TRUE(copy.empty()); // what it held went with the move

    const SecretText& same = moved;
    moved = same;
    EXPECT_EQ(moved, "пароль");
    moved = moved.view(); // its own bytes, read before they are replaced
    EXPECT_EQ(moved, "пароль");

    moved = std::string_view("другой");
    EXPECT_EQ(moved, "другой");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.view(), "");
    EXPECT_EQ(std::string(moved.data()), ""); // an empty text still reads as a terminated string
}

TEST(SecretText, ComparesTheWholeText) {
    struct Case {
        const char* name;
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same", "abc", "abc", true},
        {"both empty", "", "", true},
        {"empty and not", "", "a", false},
        {"prefix", "abc", "abcd", false},
        {"last byte", "abc", "abd", false},
        {"first byte", "abc", "xbc", false},
        {"letter case", "abc", "ABC", false},
        {"a NUL inside", std::string_view("a\0c", 3), std::string_view("a\0d", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretText(c.a) == c.b, c.equal);
        EXPECT_EQ(SecretText(c.a) == SecretText(c.b), c.equal);
        EXPECT_EQ(SecretText(c.b) != c.a, !c.equal);
    }
}

} // namespace
