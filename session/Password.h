#pragma once
// The list password after start-up's read: the attempts of the check with their lockout, the
// opening of a list with its password, the change of a list's password, the write of one key,
// and the deletion of a list. A list with a password is stored as one sealed record
// (ListRecord.h) whose values are enciphered by the value cipher (ListCipher.h) as 3.02 stored
// them; lists in the two earlier forms open and are rewritten as a record at their opening.
//
// Each flow that derives a key from a password does so through a KeyDeriver, a step of its own
// that touches no store: a window may run it on another thread while it keeps its dialog painted.
// The store is read and written only before and after it, on the caller's thread.

#include "ListCipher.h"
#include "ListMemory.h"
#include "ListRecord.h"
#include "SessionState.h"
#include "StartUp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The parameters that new seals are derived with. Every program states them as it starts: the
// program and its tools StandardSealParams, the test binaries their fast ones (tests/FastSeals.h),
// so that a test does not pay a full derivation for every seal. A seal asked for before they are
// stated throws std::logic_error: no program pays a derivation it did not choose. A list always
// opens with the parameters stored with it.
const SealParams& NewSealParams();
void SetNewSealParams(const SealParams& params);

// Derives the key of a password (KeyDerivation.h): nothing when the memory it takes cannot be
// had. It may run on any thread; one that throws ends the flow that called it with nothing
// written.
using KeyDeriver =
    std::function<std::optional<SecretKey>(std::string_view password, const KeyDerivation&)>;

// What the flows below need of the world around them.
struct SessionContext {
    KeyDeriver Derive = DeriveKey;
    // What this machine remembers of the lists (ListMemory.h): read after a password is verified,
    // updated after every successful opening and write; none for tools that must not touch it.
    std::optional<ListMemory> Memory;
    // The moment of a write, in Unix seconds, stamped on what it changes.
    std::uint64_t Now = 0;
};

// A list open in the session: its password, cipher values and keys in plain text, and its record.
struct SessionList {
    OpenList List;
    HeldRecord Record;
};

// How an opening ended.
struct OpenOutcome {
    enum class Result {
        Opened,
        WrongPassword, // counts an attempt
        Declined,      // the list was older than remembered and the user chose not to open it
    } Result = Result::WrongPassword;
    std::optional<SessionList> List; // when opened
};

// Asked, after the password is verified, whether to open a list that is older than this machine
// remembers it (PutBackOf): true opens it.
using PutBackQuestion = std::function<bool(PutBack)>;

// Reads the list and opens it with password. Nothing is written unless the list is in an earlier
// form, which is rewritten as a record here, whole, in one transaction, and only after ask agreed
// where the list is older than remembered; a list that another copy changes between the read and
// this write is read again. A list that is damaged (a value that does not read, a record or value
// that does not open although the key check or another value shows the password right, a header
// out of bounds) throws StoreError (SealBroken) naming the list and counts no attempt; nothing of
// it is returned. A derivation that cannot get its memory throws StoreError (NoMemory). A list
// that is not stored (another copy deleted it) throws StaleListError (ListDeleted) and is not
// made anew. Store failures throw as the store raises them.
OpenOutcome OpenStoredList(KeyListStore& store, std::string_view listName,
                           std::string_view password, const SessionContext& context,
                           const PutBackQuestion& ask);

// Opens the list as it is stored and writes nothing, in whichever form, for tools and tests:
// nothing when the password is not the list's. Damage throws as above.
std::optional<OpenList> PeekStoredList(KeyListStore& store, std::string_view listName,
                                       std::string_view password,
                                       const KeyDeriver& derive = DeriveKey);

// Writes the list anew under newPassword, in one transaction: a new salt (the key derived before
// the write lock is taken), the password changed and stamped, every key enciphered anew as the
// store holds it at that moment (another copy's included), its count and stamp kept. The stored
// record must still open under the session's keys (the empty list for a list without a
// password); otherwise nothing is written and StaleListError is thrown; a list that is gone is
// not made anew (ListDeleted). Any failure throws and leaves the list as it was.
// current.List.Keys is not used.
SessionList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               const SessionList& current, std::string_view newPassword,
                               const SessionContext& context);

// Stores key `number` of the open list as typed (plainKey), enciphered, into the record as the
// store holds it at that moment, and returns the record written (the session keeps it). Refused
// with StaleListError when the stored record no longer opens under the session's keys (another
// copy changed the password) or is older than the session's; a list that is gone is not made
// anew (ListDeleted).
HeldRecord WriteListKey(KeyListStore& store, std::string_view listName,
                        const TSessionState& session, int number, std::string_view plainKey,
                        const SessionContext& context);

// Deletes the list and what this machine remembers of it.
void DeleteStoredList(KeyListStore& store, std::string_view listName,
                      const SessionContext& context);

// Writes whole lists under password in the given form, whatever they held: for filling a store
// (the seeding tool, tests, benchmarks). Sealed lists all get one salt, so that one derivation
// serves them all; each has a list id of its own. Writes nothing to the memory of lists.
void WriteListsInForm(KeyListStore& store, const std::vector<std::string>& listNames,
                      std::string_view password, const TKeySlots& plainKeys,
                      ListForm form = ListForm::Record);
void WriteListInForm(KeyListStore& store, std::string_view listName, std::string_view password,
                     const TKeySlots& plainKeys, ListForm form = ListForm::Record);
