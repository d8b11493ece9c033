#pragma once
// The list password after start-up's read: the attempts of the check with their lockout, the
// opening of a list with its password, the change of a list's password, and the write of one key.
// A list is sealed under a key derived from its password (ListSeal.h); inside the seal, "pass" and
// the keys are enciphered by the value cipher (ListCipher.h) as 3.02 stored them.

#include "ListCipher.h"
#include "ListSeal.h"
#include "SessionState.h"

#include <cstdint>
#include <memory>
#include <optional>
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

// The parameters that new seals are derived with: StandardSealParams. Tests lower them, so that
// each does not pay a full derivation; a list always opens with the parameters stored with it.
const SealParams& NewSealParams();
void SetNewSealParams(const SealParams& params);

// A list open in the session: its password, cipher values and keys in plain text, its seal (none
// while it has no password), and its "pass" as stored, which later writes compare.
struct SessionList {
    OpenList List;
    std::shared_ptr<const ListSeal> Seal;
    std::string StoredPass;
};

// Reads the list and opens it with password: nothing when the password is not the list's (its
// sealed "pass" does not open). A list in the form of 3.02 whose password matches is sealed
// here, whole, in one transaction. A value that does not open although "pass" did (damaged,
// moved from another slot or list) throws StoreError (SealBroken) naming it; no key is returned
// then. A list that is not stored (another copy deleted it) throws StaleListError
// (ListDeleted) and is not made anew. Store failures throw as the store raises them.
std::optional<SessionList> OpenStoredList(KeyListStore& store, std::string_view listName,
                                          std::string_view password);

// Opens the list as it is stored and writes nothing, for tools and tests: a list in the form of
// 3.02 opens with the value cipher alone and stays as it is.
std::optional<OpenList> PeekStoredList(KeyListStore& store, std::string_view listName,
                                       std::string_view password);

// Writes the list anew under newPassword, in one transaction: a new salt, and "pass" and the
// forty keys sealed again, the keys as stored at that moment (another copy's included) opened
// with the current seal and cipher values. The list's stored "pass" must still be
// current.StoredPass (the empty text for a list without a password); otherwise nothing is
// written and StaleListError is thrown. Any failure throws and leaves the list as it was.
// current.List.Keys is not used.
SessionList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               const SessionList& current, std::string_view newPassword);

// Stores key `number` of the open list as typed (plainKey), enciphered and sealed, when the
// list's stored "pass" is still the one the session holds; otherwise StaleListError.
void WriteListKey(KeyListStore& store, std::string_view listName, const TSessionState& session,
                  int number, std::string_view plainKey);

// Writes a whole list sealed under password, whatever it held: for filling a store (the seeding
// tool, tests, benchmarks).
void WriteSealedList(KeyListStore& store, std::string_view listName, std::string_view password,
                     const TKeySlots& plainKeys);
