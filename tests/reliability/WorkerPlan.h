#pragma once
// What the store worker writes, shared by the worker and the tests that check the store it
// leaves behind: the passwords and key texts of the password-change and key-store loops, and
// the operations of one copy among two sharing a store.

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "Password.h"
#include "SessionState.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace worker_plan {

// The two passwords that the password-change loop alternates between.
inline const std::string& Password(int which) {
    static const std::string passwords[2] = {Cp("старый пароль"), Cp("Новый №2 пароль")};
    return passwords[which];
}

// The plain text of key n in one of two variants: lengths up to 255, the bytes spread over
// the whole code page (no zero byte, as typed text has none), key 5 empty.
inline std::string PlainKey(int n, int variant) {
    if (n == 5)
        return {};
    const int length = n == 40 ? 255 : (n * 37 + variant * 11) % 200 + 1;
    std::string text(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i)
        text[static_cast<std::size_t>(i)] =
            static_cast<char>((n * 7 + i * 13 + variant * 101) % 255 + 1);
    return text;
}

// Which of the two passwords opens the stored list, if either; writes nothing.
inline std::optional<int> PasswordOf(KeyListStore& store, const std::string& name) {
    for (int which = 0; which < 2; ++which)
        if (PeekStoredList(store, name, Password(which)))
            return which;
    return std::nullopt;
}

// Which variant of key n a deciphered text is, if either.
inline std::optional<int> VariantOf(int n, const std::string& plain) {
    for (int variant = 0; variant < 2; ++variant)
        if (plain == PlainKey(n, variant))
            return variant;
    return std::nullopt;
}

// The names of the lists that two copies share a store with.
inline std::string SharedList() {
    return Cp("Общий список");
}
inline std::string OwnList(int copy) {
    return Cp("Свой список ") + std::to_string(copy);
}

// Keys of the shared list that each copy writes alone; the last key both of them write.
inline bool IsOwnSharedKey(int copy, int n) {
    return n < 39 && (n - 1) % 2 == copy;
}
constexpr int CommonKey = 40;

// One step of a copy: store a key of the shared list, store a key of its own list, or change
// its own list's password (read, decipher, encipher anew under the new password, write all).
struct PeerStep {
    enum Kind { SharedKey, OwnKey, PasswordChange } kind;
    int number = 0;   // the key, for the first two
    std::string text; // the key's plain text or the new password
};

// The steps of one copy, the same every time for that copy.
inline std::vector<PeerStep> PeerSteps(int copy, int count) {
    std::mt19937 random(static_cast<unsigned>(7919 * copy + 1));
    std::vector<PeerStep> steps;
    for (int i = 0; i < count; ++i) {
        const std::string tag = "copy " + std::to_string(copy) + " step " + std::to_string(i);
        const unsigned roll = random() % 10;
        if (roll < 6) {
            int n;
            do
                n = static_cast<int>(random() % KeyCount) + 1;
            while (!IsOwnSharedKey(copy, n));
            steps.push_back({PeerStep::SharedKey, n, "shared " + tag});
        } else if (roll == 6) {
            steps.push_back({PeerStep::SharedKey, CommonKey, "common " + tag});
        } else if (roll < 9) {
            steps.push_back({PeerStep::PasswordChange, 0, "password " + tag});
        } else {
            steps.push_back(
                {PeerStep::OwnKey, static_cast<int>(random() % KeyCount) + 1, "own " + tag});
        }
    }
    return steps;
}

// The plain texts of a list as a copy believes them to be.
struct PlainList {
    std::string Password;
    TKeySlots Keys;
};

// Writes a plain list enciphered and sealed under its password, with a new salt, in the given
// form (the current one unless told).
inline void StorePlainList(KeyListStore& store, const std::string& name, const PlainList& list,
                           ListForm form = ListForm::Record) {
    WriteListInForm(store, name, list.Password, list.Keys, form);
}

// What the list holds, opened with password, in either form; nothing when the password is not
// the list's. Writes nothing.
inline std::optional<PlainList> ReadPlainList(KeyListStore& store, const std::string& name,
                                              const std::string& password) {
    auto opened = PeekStoredList(store, name, password);
    if (!opened)
        return std::nullopt;
    return PlainList{password, std::move(opened->Keys)};
}

// A session on the list as opening it with password leaves one, for writing its keys.
inline std::optional<TSessionState> SessionOn(KeyListStore& store, const std::string& name,
                                              const std::string& password) {
    auto opened = OpenStoredList(store, name, password, {}, {});
    if (!opened.List)
        return std::nullopt;
    TSessionState session;
    session.ListName = name;
    session.Password = password;
    session.CipherParams = opened.List->List.Params;
    session.Record = opened.List->Record;
    return session;
}

// A key written as a running copy writes it; the session goes on from the record written.
inline void StoreKey(KeyListStore& store, TSessionState& session, int number,
                     const std::string& plain) {
    session.Record = WriteListKey(store, session.ListName, session, number, plain, {});
}

} // namespace worker_plan
