#include "ListMerge.h"

#include <algorithm>
#include <tuple>

CopyListFate JudgeCopyList(std::optional<std::string_view> stored, std::string_view copy,
                           const std::optional<DeletedList>& deleted) {
    const std::optional<RecordParts> copyParts = ReadRecordParts(copy);
    if (!copyParts) // nothing the store could read back: left in the copy, not lost
        return CopyListFate::OtherList;
    if (!stored) {
        if (!deleted || deleted->Id != copyParts->Header.Id)
            return CopyListFate::Add;
        // The deletion saw the list at its counter: a copy at or below it holds nothing the
        // deletion did not mean to remove.
        return copyParts->Counter <= deleted->Counter ? CopyListFate::Drop
                                                      : CopyListFate::AddAfterDeleted;
    }
    if (*stored == copy)
        return CopyListFate::Drop;
    const std::optional<RecordParts> storedParts = ReadRecordParts(*stored);
    if (!storedParts || storedParts->Header.Id != copyParts->Header.Id)
        return CopyListFate::OtherList;
    // Counters alone cannot tell a copy that is older from one changed since the two parted:
    // that is told by the change counts inside, once the list is opened.
    return CopyListFate::MergeWhenOpened;
}

bool ChangedLater(const ChangeStamp& a, const ChangeStamp& b) {
    return std::tie(a.Count, a.Time, a.Machine) > std::tie(b.Count, b.Time, b.Machine);
}

namespace {

// The value that wins, and whether the two sides changed it apart to different values. Counts
// rise by one a change, so equal counts with different values have parted from the same value;
// a side that lost with fewer changes but changed later than the winner did so without having
// seen the winner's change. (A side that lost with fewer and earlier changes reads as an older
// state of the winner: its value would have been overwritten had the two been in step.)
struct ValueMerge {
    const RecordValue* Winner;
    bool Conflict;
    bool FromCopy;
};

ValueMerge MergeValue(const RecordValue& stored, const RecordValue& copy) {
    const bool fromCopy = ChangedLater(copy.Stamp, stored.Stamp);
    const RecordValue& winner = fromCopy ? copy : stored;
    const RecordValue& loser = fromCopy ? stored : copy;
    const bool conflict =
        winner.Value != loser.Value && loser.Stamp.Count > 0 &&
        (loser.Stamp.Count == winner.Stamp.Count || loser.Stamp.Time > winner.Stamp.Time);
    return {&winner, conflict, fromCopy};
}

} // namespace

MergedContent MergeContents(const RecordContent& stored, const RecordContent& copy) {
    MergedContent merged;
    bool anyFromCopy = false;
    const ValueMerge password = MergeValue(stored.Password, copy.Password);
    merged.Content.Password = *password.Winner;
    merged.PasswordFromCopy = password.FromCopy;
    anyFromCopy = password.FromCopy;
    for (int number = 1; number <= KeyCount; ++number) {
        const ValueMerge key = MergeValue(stored.Key(number), copy.Key(number));
        merged.Content.Key(number) = *key.Winner;
        anyFromCopy = anyFromCopy || key.FromCopy;
        if (key.Conflict)
            merged.ConflictingKeys.push_back(number);
    }
    merged.CopyAddsNothing = !anyFromCopy;
    return merged;
}

std::uint64_t MergedCounter(std::uint64_t stored, std::uint64_t copy) {
    return std::max(stored, copy) + 1;
}
