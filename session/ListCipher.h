#pragma once
// The cipher over a whole list: the forty keys, and the password that is stored enciphered under
// its own values. Each function returns new texts and leaves its arguments as they were.

#include "SessionState.h"

#include <optional>
#include <string>
#include <string_view>

// Slot n of the result is slot n of the argument transformed under params; an empty slot stays
// empty.
TKeySlots EncipheredKeys(const TCipherParams& params, const TKeySlots& plainKeys);
TKeySlots DecipheredKeys(const TCipherParams& params, const TKeySlots& cipherKeys);

// A list under the value cipher: its password and its keys enciphered under the values that the
// password derives, as 3.02 stored them and as a sealed record holds them inside its seal.
struct CipheredList {
    std::string Password;
    TKeySlots Keys;
};
CipheredList CipheredListOf(std::string_view password, const TKeySlots& plainKeys);

// True when the stored password deciphers, under the values that password derives, to that very
// password: letter case and order count (another order of the same letters derives the same
// values but does not match).
bool PasswordMatches(std::string_view password, std::string_view storedPassword);

// A list in plain text, with the cipher values of its password.
struct OpenList {
    SecretText Password;
    TCipherParams Params;
    TKeySlots Keys;
};
// The stored list opened with password: nothing unless the password matches the stored one.
std::optional<OpenList> OpenedList(std::string_view password, std::string_view storedPassword,
                                   const TKeySlots& storedKeys);
