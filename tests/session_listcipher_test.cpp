// The cipher over a whole list: forty keys slot for slot, the password stored under its own
// values, and the opening of a stored list with a typed password.
#include "ListCipher.h"

#include "ValueCipher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Forty keys, each different from every other, so that a key landing in another slot shows;
// the empty slots and the long ones are where a loop over the slots goes wrong.
TKeySlots SampleKeys() {
    TKeySlots keys;
    for (int n = 1; n <= KeyCount; ++n) {
        if (n % 7 == 3)
            continue; // empty slots, among them 3 and 38
        std::string key = "\xEA\xEB\xFE\xF7 " + std::to_string(n); // cp1251 bytes above 127
        if (n == 40)
            key.resize(300, static_cast<char>(0xFF)); // longer than an entry field takes
        if (n == 1)
            key = std::string("\x01\x00\x7F\x80", 4); // control bytes and a zero byte
        keys[n] = key;
    }
    return keys;
}

TEST(ListCipher, EachSlotIsTransformedInItsOwnPlace) {
    const TKeySlots plain = SampleKeys();
    for (const std::string& password :
         {std::string("secret"), std::string("\xCF\xE0\xF0-1"), std::string()}) {
        SCOPED_TRACE(password);
        const TCipherParams params = DerivedCipherParams(password);
        const TKeySlots cipher = EncipheredKeys(params, plain);
        const TKeySlots back = DecipheredKeys(params, cipher);
        for (int n = 1; n <= KeyCount; ++n) {
            EXPECT_EQ(cipher[n], EncryptWith(params, plain[n])) << "key " << n;
            EXPECT_EQ(cipher[n].size(), plain[n].size()) << "key " << n;
            EXPECT_EQ(back[n], plain[n]) << "key " << n;
        }
    }
    // The arguments are left as they were: the results are new slots.
    EXPECT_EQ(plain[5], "\xEA\xEB\xFE\xF7 5");
}

TEST(ListCipher, ACipheredListIsWhatTheStoreHoldsUnderThePassword) {
    TKeySlots plain;
    plain[1] = "A";
    plain[40] = "last";
    const CipheredList ciphered = CipheredListOf("secret", plain);
    // Known answer: "A" under "secret" is the byte 0x69, as the program has always stored it.
    EXPECT_EQ(ciphered.Keys[1], "\x69");
    const TCipherParams params = DerivedCipherParams("secret");
    EXPECT_EQ(ciphered.Password, EncryptWith(params, "secret"));
    EXPECT_EQ(DecryptWith(params, ciphered.Keys[40]), "last");
    for (int n = 2; n < KeyCount; ++n)
        EXPECT_EQ(ciphered.Keys[n], "") << "key " << n;
}

TEST(ListCipher, OnlyTheVeryPasswordOpensAList) {
    const std::string password = "Password-1";
    const TKeySlots plain = SampleKeys();
    const CipheredList ciphered = CipheredListOf(password, plain);
    // The permutation derives the very same cipher values; only the comparison tells it apart.
    ASSERT_EQ(DerivedCipherParams("Password1-"), DerivedCipherParams(password));
    const struct {
        const char* name;
        std::string typed;
        bool opens;
    } cases[] = {
        {"the password", password, true},
        {"other letter case", "pASSWORD-1", false},
        {"same characters in another order", "Password1-", false},
        {"a prefix of it", "Password", false},
        {"it and more", "Password-1 ", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasswordMatches(c.typed, ciphered.Password), c.opens);
        const auto opened = OpenedList(c.typed, ciphered.Password, ciphered.Keys);
        ASSERT_EQ(opened.has_value(), c.opens);
        if (!opened)
            continue;
        EXPECT_EQ(opened->Password, password);
        EXPECT_EQ(opened->Params, DerivedCipherParams(password));
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(opened->Keys[n], plain[n]) << "key " << n;
    }
}

// A list without a password stores "pass" as the empty text: only the empty text matches it.
TEST(ListCipher, AListWithoutPasswordMatchesOnlyTheEmptyText) {
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("x", ""));
    EXPECT_FALSE(PasswordMatches("", EncryptWith(DerivedCipherParams("x"), "x")));
}

} // namespace
