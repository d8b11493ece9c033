#pragma once
// What start-up does with the list it has read: whether the keys can be opened at all, whether
// the lock stamp still holds the list, and whether a list that opened is older than this machine
// remembers it. Separate answers: start-up shows the first one's message before it looks at the
// clock for the second, and the third comes only once the password is verified.

#include "KeyListStore.h"
#include "ListMemory.h"

#include <functional>
#include <optional>
#include <string_view>

enum class ListAccess {
    // Keys on the first page of a list of 3.02 without a password: they cannot be deciphered.
    // Start-up stops after saying so.
    Damaged,
    // A new list, or one whose first page is empty: it gets its password when the key pad is
    // first shown, and the keys it holds on later pages are enciphered under it then.
    NoPassword,
    // The password is to be checked; with no lock running, start-up is ready for it. So is every
    // sealed list, whatever is missing of it: only the check can tell damage from a wrong password.
    PasswordSet,
};

ListAccess ListAccessOf(const StoredList& stored);

// What the stored lock stamp says at a moment.
struct LockVerdict {
    // A stamp is stored: start-up deletes it, whether it still runs, has run out or does not read
    // as a moment at all (that one is no lock, so the password check still runs).
    bool Stamped = false;
    // The moment the lock runs out, while it is still to come: the lock notice shows until then.
    // A lock runs for ten minutes: a stamp further ahead (a writer of the file could lock a list
    // for ever) counts as ten minutes from now.
    std::optional<double> LockedUntil;
    // LockedUntil is not the stamp as stored but that ceiling.
    bool Capped = false;
    bool operator==(const LockVerdict&) const = default;
};

// The clock is read only when a stamp is stored.
LockVerdict LockVerdictOf(std::string_view lockStamp, const std::function<double()>& now);

// A list that opened with its password, as this machine remembers lists (ListMemory.h).
struct SeenList {
    ListForm Form = ListForm::Unsealed;
    std::optional<ListId> Id;  // forms 2 and 3
    std::uint64_t Counter = 0; // form 3
};

// Whether a list that opened is older than this machine last saw it, and so perhaps put back from
// a backup by whoever can write the file: then it opens only once the user agrees.
enum class PutBack {
    No,
    // The same list (the same list id) with a lower write counter.
    OlderRecord,
    // The list in an older stored form than last seen here: an earlier form where a sealed one
    // was seen, with the same list id, or the form of 3.02, which has none.
    OlderForm,
};

// A list another list id than the one remembered is another list, made anew elsewhere: no
// question then.
PutBack PutBackOf(const std::optional<RememberedList>& remembered, const SeenList& now);
