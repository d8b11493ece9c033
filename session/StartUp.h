#pragma once
// What start-up does with the list it has read: whether the keys can be opened at all, and
// whether the lock stamp still holds the list. Two separate answers: start-up shows the first
// one's message before it looks at the clock for the second.

#include "SessionState.h"

#include <functional>
#include <optional>
#include <string_view>

enum class ListAccess {
    // Keys on the first page without a password: they cannot be deciphered. Start-up stops
    // after saying so.
    Damaged,
    // A new list, or one whose first page is empty: it gets its password when the key pad is
    // first shown, and the keys it holds on later pages are enciphered under it then.
    NoPassword,
    // The password is to be checked; with no lock running, start-up is ready for it.
    PasswordSet,
};

ListAccess ListAccessOf(std::string_view storedPassword, const TKeySlots& storedKeys);

// What the stored lock stamp says at a moment.
struct LockVerdict {
    // A stamp is stored: start-up deletes it, whether it still runs, has run out or does not read
    // as a moment at all (that one is no lock, so the password check still runs).
    bool Stamped = false;
    // The moment the lock runs out, while it is still to come: the lock notice shows until then.
    std::optional<double> LockedUntil;
    bool operator==(const LockVerdict&) const = default;
};

// The clock is read only when a stamp is stored.
LockVerdict LockVerdictOf(std::string_view lockStamp, const std::function<double()>& now);
