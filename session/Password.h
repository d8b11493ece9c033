#pragma once
// The list password after start-up's read: the attempts of the check with their lockout, and
// the change of a list's password in the store.

#include "ListCipher.h"
#include "SessionState.h"

#include <cstdint>
#include <string>
#include <string_view>

class KeyListStore;

// The attempts the check allows in one run.
constexpr std::int32_t PasswordAttempts = 3;

// Where a wrong password at start-up leaves the check.
struct WrongPassword {
    std::int32_t AttemptsLeft = 0;
    // The line that tells how many attempts remain (cp1251); kept as it was when the count
    // has no line of its own.
    std::string AttemptsMessage;
    // No attempt is left: the list is locked and the run ends.
    bool LockOut = false;
    bool operator==(const WrongPassword&) const = default;
};

// A wrong password costs one of the attempts left.
WrongPassword AfterWrongPassword(std::int32_t attemptsLeft, std::string attemptsMessage);

// The lock stamp that a lockout at `now` stores: the moment the lock runs out, as text.
std::string LockStampFrom(double now, char decimalSeparator);

// The list as a password change wrote it, in plain text.
struct ChangedList {
    OpenList List;
    std::string LockStamp;
};

// Writes the list anew under newPassword, in one transaction: its "pass" and its forty keys,
// the keys as stored at that moment (another copy's included) deciphered under currentParams
// and enciphered under the new password's values. The list must still have currentPassword
// (the empty text for a list without one); otherwise nothing is written and StaleListError is
// thrown. Any failure throws and leaves the list as it was.
ChangedList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               std::string_view currentPassword, const TCipherParams& currentParams,
                               std::string_view newPassword);
