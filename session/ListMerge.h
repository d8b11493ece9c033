#pragma once
// How a list from another copy of the store (a sync engine's conflict copy) comes into the
// store. First without any password, from what the records show in clear (list id, header,
// counter) and what the store remembers of deleted lists; then, for a list changed on both
// sides, from what the two records hold once opened: value by value, the side changed later wins.

#include "KeyListStore.h"
#include "ListRecord.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What becomes of a list of a copy, judged without its password.
enum class CopyListFate {
    Add,             // only in the copy: added to the store
    AddAfterDeleted, // the store deleted it, the copy changed it since: added, and the user told
    Drop,            // the store holds it as it is, or deleted it after the copy last changed it
    MergeWhenOpened, // changed on both sides: merged when the user next opens it
    OtherList,       // another list of the same name: kept aside, and the user told
};

// stored: the store's record of the list of that name, if it holds one in the current form;
// copy: the copy's record; deleted: what the store remembers of the copy's list as deleted.
CopyListFate JudgeCopyList(std::optional<std::string_view> stored, std::string_view copy,
                           const std::optional<DeletedList>& deleted);

// Which of two values' last changes came later: the change count, then the time, then the
// machine (so that two machines judging the same pair agree).
bool ChangedLater(const ChangeStamp& a, const ChangeStamp& b);

// The two contents of a list merged value by value. Numbers of the keys changed on both sides
// to different values: the later is kept and the user told which. Sides of the password: the
// merged record is sealed under the header of the side whose password won.
struct MergedContent {
    RecordContent Content;
    std::vector<int> ConflictingKeys;
    bool PasswordFromCopy = false;
    bool CopyAddsNothing = false; // the store already holds all of the copy
};
MergedContent MergeContents(const RecordContent& stored, const RecordContent& copy);

// The write counter of a merged record: above both sides', so that both machines take it for
// newer than what they hold.
std::uint64_t MergedCounter(std::uint64_t stored, std::uint64_t copy);
