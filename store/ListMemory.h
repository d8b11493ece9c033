#pragma once
// What this machine remembers of the lists it has opened, outside the store: a writer of the
// store file can put back a whole list as it was (a restored backup, an older synced copy), which
// the file alone cannot tell from the current one. One small file,
// $XDG_STATE_HOME/orvandeks/lists-seen (mode 0600 in a folder 0700), holds this machine's id and,
// for each list by its folded name, the list id, write counter and stored form last seen here.
//
// The memory is a help, not the keys: a missing or damaged file reads as empty (and is written
// whole again at the next change), and a write that fails leaves the file as it was. Its place is
// checked as the store's is: a folder or file of another user, or a link in their place, is
// refused (StoreError, operation Remember, naming it). Every call reads the file afresh and every
// change writes it whole to a temporary file that is then renamed over it, so two running copies
// never see half a file.

#include "ListRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The three stored forms of a list with a password, oldest first (ARCHITECTURE.md).
enum class ListForm {
    Unsealed = 1,     // 3.02's: the value cipher alone
    SealedValues = 2, // each value sealed on its own
    Record = 3,       // one sealed record
};

struct RememberedList {
    ListForm Form = ListForm::Unsealed;
    // Forms 2 and 3.
    std::optional<ListId> Id;
    // Form 3: the write counter.
    std::uint64_t Counter = 0;
    bool operator==(const RememberedList&) const = default;
};

class ListMemory {
public:
    explicit ListMemory(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // This machine's id: 16 random bytes, made and kept at the first call that finds none.
    MachineId Machine() const;
    std::optional<RememberedList> Find(std::string_view foldedName) const;
    void Remember(std::string_view foldedName, const RememberedList& list) const;
    void Forget(std::string_view foldedName) const;

private:
    std::string path_;
};

// $XDG_STATE_HOME/orvandeks/lists-seen, or ~/.local/state/orvandeks/lists-seen when
// XDG_STATE_HOME is unset or not absolute.
std::string DefaultMemoryPath();
