// How a list of another copy of the store comes in: judged from what its record shows in clear,
// then merged value by value once opened; and the store's memory of deleted lists that the
// judgement reads.

#include "KeyListStore.h"
#include "ListMerge.h"
#include "StoreTestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every byte of the id is set to first, so IdOf(7) and IdOf(8) differ in every byte and no case
// can pass on a partly matching id.
ListId IdOf(unsigned char first) {
    ListId id{};
    id.fill(first);
    return id;
}

// A record as the store holds it: header, counter, nonce, and one sealed block with its tag
// (what it seals does not matter to a judgement made without the password).
std::string RecordBytes(unsigned char id, std::uint64_t counter, unsigned char salt = 1,
                        char sealed = 'x') {
    RecordHeader header;
    header.Params = {3, 8192};
    // Only the salt is varied here: RecordBytes(7, 6, 2) keeps list 7 but has another salt, which
    // the cases treat as a password changed in the copy.
    header.Salt.fill(salt);
    header.Id = IdOf(id);
    std::string record = EncodeRecordHeader(header);
    // The counter follows the header as eight bytes, lowest first: counter 5 gives 05 then seven
    // zero bytes, since (5 >> 0) & 0xFF is 5 and every higher shift is 0.
    for (int i = 0; i < 8; ++i)
        record.push_back(static_cast<char>((counter >> (8 * i)) & 0xFF));
    record.append(SealNonceBytes, 'n');
    // The sealed block and its tag are filled with sealed, so passing 'y' instead of 'x' gives
    // other content under the same id and counter.
    record.append(RecordBlockBytes + SealTagBytes, sealed);
    return record;
}

TEST(JudgeCopyList, FromWhatTheRecordsShowInClear) {
    // The store's record, list 7 at counter 5, is shared by the cases that have one; "the same
    // record" passes these very bytes as the copy.
    const std::string stored = RecordBytes(7, 5);
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::string copy;
        std::optional<DeletedList> deleted;
        CopyListFate fate;
    };
    // The cases show that a deleted counter at or above the copy's counter drops the copy. With 5
    // deleted, copies at 4 and 5 are dropped and one at 6 comes back as AddAfterDeleted. A record
    // that does not read, or a store list in an earlier form, always counts as another list.
    const Case cases[] = {
        {"only in the copy", std::nullopt, RecordBytes(7, 3), std::nullopt, CopyListFate::Add},
        {"only in the copy, another list deleted", std::nullopt, RecordBytes(7, 3),
         DeletedList{IdOf(8), 9, 0}, CopyListFate::Add},
        {"deleted at the copy's counter", std::nullopt, RecordBytes(7, 5),
         DeletedList{IdOf(7), 5, 0}, CopyListFate::Drop},
        {"deleted after the copy's counter", std::nullopt, RecordBytes(7, 4),
         DeletedList{IdOf(7), 5, 0}, CopyListFate::Drop},
        {"deleted, changed in the copy since", std::nullopt, RecordBytes(7, 6),
         DeletedList{IdOf(7), 5, 0}, CopyListFate::AddAfterDeleted},
        {"the same record", stored, stored, std::nullopt, CopyListFate::Drop},
        {"same list, lower counter", stored, RecordBytes(7, 4), std::nullopt,
         CopyListFate::MergeWhenOpened},
        {"same list, same counter, other content", stored, RecordBytes(7, 5, 1, 'y'), std::nullopt,
         CopyListFate::MergeWhenOpened},
        {"same list, higher counter", stored, RecordBytes(7, 9), std::nullopt,
         CopyListFate::MergeWhenOpened},
        {"same list, password changed in the copy", stored, RecordBytes(7, 6, 2), std::nullopt,
         CopyListFate::MergeWhenOpened},
        {"another list of the same name", stored, RecordBytes(8, 5), std::nullopt,
         CopyListFate::OtherList},
        {"the store's list in an earlier form", std::string("sealed values"), RecordBytes(7, 5),
         std::nullopt, CopyListFate::OtherList},
        {"a copy's record that does not read", stored, stored.substr(0, 100), std::nullopt,
         CopyListFate::OtherList},
        {"a copy's record that does not read, list gone", std::nullopt, "garbage", std::nullopt,
         CopyListFate::OtherList},
    };
    for (const Case& c : cases) {
        // The view points into c.stored, which lives in cases for the whole loop, so it stays
        // valid for the call.
        const std::optional<std::string_view> storedView =
            c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt;
        EXPECT_EQ(JudgeCopyList(storedView, c.copy, c.deleted), c.fate) << c.what;
    }
}

// Built like IdOf: every byte of the machine id is first.
MachineId Machine(unsigned char first) {
    MachineId id{};
    id.fill(first);
    return id;
}
// kA's bytes are below kB's; the tie cases expect kB's change to count as later when count and
// time are equal.
const MachineId kA = Machine(0xA0);
const MachineId kB = Machine(0xB0);

// A stamp is later by its change count first. Only at equal counts does the time decide, and only
// at equal time the machine. So {2, 100} beats {1, 900}.
TEST(ChangedLater, CountThenTimeThenMachine) {
    struct Case {
        ChangeStamp a, b;
        bool later;
    };
    const Case cases[] = {
        {{2, 100, kA}, {1, 900, kB}, true}, // more changes wins over a later time
        {{1, 100, kA}, {2, 50, kB}, false},
        {{1, 200, kA}, {1, 100, kB}, true},  // same count: the later time
        {{1, 200, kA}, {1, 200, kB}, false}, // same count and time: the machine decides
        {{1, 200, kB}, {1, 200, kA}, true},
        {{1, 200, kA}, {1, 200, kA}, false}, // the same change
        {{0, 0, {}}, {0, 0, {}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangedLater(c.a, c.b), c.later) << c.a.Count << "/" << c.a.Time;
        // Wherever a is later, b must not be later too, so of two different stamps exactly one
        // wins.
        if (c.later) {
            EXPECT_FALSE(ChangedLater(c.b, c.a)) << "both later";
        }
    }
}

// The stamp is given as count, time, machine, the order ChangedLater compares in.
RecordValue Value(std::string text, std::uint64_t count, std::uint64_t time, const MachineId& m) {
    return {std::move(text), {count, time, m}};
}

// Both sides parted from this: the password and keys 1-3 set on A.
RecordContent Common() {
    // The shared ancestor: each case changes fresh copies of it, so any value a case leaves alone
    // has the same stamp on both sides.
    RecordContent content;
    content.Password = Value("pw", 1, 100, kA);
    content.Key(1) = Value("one", 1, 100, kA);
    content.Key(2) = Value("two", 1, 100, kA);
    content.Key(3) = Value("three", 1, 100, kA);
    return content;
}

TEST(MergeContents, ValueByValueTheSideChangedLaterWins) {
    struct Case {
        const char* what;
        std::function<void(RecordContent& stored, RecordContent& copy)> change;
        std::function<void(RecordContent& expected)> expect;
        // The key slots reported to the user as changed on both sides with the outcomes
        // disagreeing.
        std::vector<int> conflicting;
        bool passwordFromCopy;
        // Expected true where the merged content equals the store's side, as in each case whose
        // kept values all come from the store.
        bool copyAddsNothing;
    };
    const Case cases[] = {
        {"the copy older: the store changed since",
         [](RecordContent& s, RecordContent&) { s.Key(1) = Value("uno", 2, 200, kA); },
         [](RecordContent& e) { e.Key(1) = Value("uno", 2, 200, kA); },
         {},
         false,
         true},
        {"the same on both sides",
         [](RecordContent&, RecordContent&) {},
         [](RecordContent&) {},
         {},
         false,
         true},
        {"a key set only in the copy",
         [](RecordContent&, RecordContent& c) { c.Key(7) = Value("seven", 1, 300, kB); },
         [](RecordContent& e) { e.Key(7) = Value("seven", 1, 300, kB); },
         {},
         false,
         false},
        {"different keys changed on each side",
         [](RecordContent& s, RecordContent& c) {
             s.Key(5) = Value("five", 1, 300, kA);
             c.Key(2) = Value("dos", 2, 250, kB);
             // Slot 40 is the last, so a merge that walks the slots must reach it.
             c.Key(40) = Value("forty", 1, 260, kB);
         },
         [](RecordContent& e) {
             e.Key(5) = Value("five", 1, 300, kA);
             e.Key(2) = Value("dos", 2, 250, kB);
             e.Key(40) = Value("forty", 1, 260, kB);
         },
         {},
         false,
         false},
        {"one key changed on both sides: the later time kept, the user told",
         [](RecordContent& s, RecordContent& c) {
             s.Key(3) = Value("tres", 2, 400, kA);
             // Equal counts, so the later time decides: 500 beats 400, the copy's "drei" is kept
             // and key 3 is still reported.
             c.Key(3) = Value("drei", 2, 500, kB);
         },
         [](RecordContent& e) { e.Key(3) = Value("drei", 2, 500, kB); },
         {3},
         false,
         false},
        {"one key changed more often on one side: that side kept, the user told",
         [](RecordContent& s, RecordContent& c) {
             s.Key(3) = Value("tres", 3, 400, kA);
             // Count 3 beats count 2 although the copy's time 500 is later; the disagreement of
             // count and time is what gets key 3 reported.
             c.Key(3) = Value("drei", 2, 500, kB);
         },
         [](RecordContent& e) { e.Key(3) = Value("tres", 3, 400, kA); },
         {3},
         false,
         true},
        {"one key changed more often on one side and earlier on the other: an older state",
         [](RecordContent& s, RecordContent& c) {
             s.Key(3) = Value("tres", 3, 400, kA);
             // The copy's stamp, {2, 300}, is below the store's {3, 400} in both count and time.
             // Then the copy shows only an older state, and nothing is reported.
             c.Key(3) = Value("drei", 2, 300, kB);
         },
         [](RecordContent& e) { e.Key(3) = Value("tres", 3, 400, kA); },
         {},
         false,
         true},
        {"one key changed on both sides to the same value: nothing to tell",
         [](RecordContent& s, RecordContent& c) {
             s.Key(3) = Value("same", 2, 400, kA);
             // The copy's later stamp is kept, so the copy adds something. Nothing is reported, as
             // the values agree.
             c.Key(3) = Value("same", 2, 500, kB);
         },
         [](RecordContent& e) { e.Key(3) = Value("same", 2, 500, kB); },
         {},
         false,
         false},
        {"a key emptied in the copy, set later in the store",
         [](RecordContent& s, RecordContent& c) {
             s.Key(1) = Value("later", 2, 600, kA);
             // An emptied key keeps its stamp: the store's later time at equal count keeps
             // "later", and the emptying is reported as a conflict.
             c.Key(1) = Value("", 2, 500, kB);
         },
         [](RecordContent& e) { e.Key(1) = Value("later", 2, 600, kA); },
         {1},
         false,
         true},
        {"the password changed in the copy only",
         [](RecordContent&, RecordContent& c) { c.Password = Value("new", 2, 300, kB); },
         [](RecordContent& e) { e.Password = Value("new", 2, 300, kB); },
         {},
         true,
         false},
        {"the password changed in the store only",
         [](RecordContent& s, RecordContent&) { s.Password = Value("new", 2, 300, kA); },
         [](RecordContent& e) { e.Password = Value("new", 2, 300, kA); },
         {},
         false,
         true},
        {"the password changed on both sides: the later wins, the keys of both kept",
         [](RecordContent& s, RecordContent& c) {
             s.Password = Value("mine", 2, 300, kA);
             s.Key(9) = Value("nine", 1, 310, kA);
             // Time 350 beats 300 at equal count, so the copy's password wins. The keys that only
             // one side set are kept either way.
             c.Password = Value("theirs", 2, 350, kB);
             c.Key(10) = Value("ten", 1, 320, kB);
         },
         [](RecordContent& e) {
             e.Password = Value("theirs", 2, 350, kB);
             e.Key(9) = Value("nine", 1, 310, kA);
             e.Key(10) = Value("ten", 1, 320, kB);
         },
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        // All three start from the same ancestor, so expect only has to write what differs from
        // it.
        RecordContent stored = Common(), copy = Common(), expected = Common();
        c.change(stored, copy);
        c.expect(expected);
        const MergedContent merged = MergeContents(stored, copy);
        EXPECT_EQ(merged.Content, expected) << c.what;
        EXPECT_EQ(merged.ConflictingKeys, c.conflicting) << c.what;
        EXPECT_EQ(merged.PasswordFromCopy, c.passwordFromCopy) << c.what;
        EXPECT_EQ(merged.CopyAddsNothing, c.copyAddsNothing) << c.what;
        // Either machine merging the pair comes to the same content.
        EXPECT_EQ(MergeContents(copy, stored).Content, expected) << c.what << ", the other way";
    }
}

TEST(MergedCounter, AboveBothSides) {
    // One above the larger counter: 5 and 3 give 6, and 4 and 4 give 5.
    EXPECT_EQ(MergedCounter(5, 3), 6u);
    EXPECT_EQ(MergedCounter(3, 5), 6u);
    EXPECT_EQ(MergedCounter(4, 4), 5u);
}

using DeletedLists = StoreFolderTest;

StoredList RecordList(const std::string& record) {
    // Only Record is set, so the list is held in record form, whose id a deletion can remember.
    StoredList list;
    list.Record = record;
    return list;
}

TEST_F(DeletedLists, ADeletedRecordIsRememberedByIdAndCounterOnly) {
    KeyListStore store(storePath());
    EXPECT_EQ(store.DeletedListOf(IdOf(7)), std::nullopt) << "a store that deleted nothing";
    store.RewriteList("Работа", KeyListStore::WhenGone::Create, "pass",
                      [](const StoredList&) { return RecordList(RecordBytes(7, 12)); });
    // Written in an earlier form, with no record and so no id: deleting it leaves nothing to
    // remember.
    store.WriteAllValues("Old", "pass", {}); // an earlier form: no id to remember
    store.DeleteList("Работа", 1765000000);
    store.DeleteList("Old", 1765000001);
    // Deleting a name the store does not hold adds no row either.
    store.DeleteList("Never there", 1765000002);
    const std::optional<DeletedList> deleted = store.DeletedListOf(IdOf(7));
    ASSERT_TRUE(deleted);
    // The counter is read from the deleted record's bytes (12 above), and the time is the one
    // given to DeleteList.
    EXPECT_EQ(deleted->Counter, 12u);
    EXPECT_EQ(deleted->Time, 1765000000u);
    EXPECT_EQ(store.DeletedListOf(IdOf(8)), std::nullopt);

    // The list made again with the same id and deleted later: its later counter is kept.
    store.RewriteList("Работа", KeyListStore::WhenGone::Create, "pass",
                      [](const StoredList&) { return RecordList(RecordBytes(7, 20)); });
    store.DeleteList("Работа", 1765000100);
    // Deleting the remade list again brings in its later counter 20 in place of the first
    // deletion's 12.
    EXPECT_EQ(store.DeletedListOf(IdOf(7))->Counter, 20u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM deleted_lists", -1, &rows, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    // One row only: the second deletion of id 7 replaced the first, and "Old" and "Never there"
    // added none.
    EXPECT_EQ(sqlite3_column_int(rows, 0), 1);
    sqlite3_finalize(rows);
    sqlite3_close(db);
}

TEST_F(DeletedLists, WhatAWriterOfTheFilePutsThereReadsAsNoHarm) {
    {
        KeyListStore store(storePath());
        store.RewriteList("L", KeyListStore::WhenGone::Create, "pass",
                          [](const StoredList&) { return RecordList(RecordBytes(7, 3)); });
        store.DeleteList("L", 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    // This writes outside the store: a negative counter, a time stored as text, and a row whose id
    // is just two bytes.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE deleted_lists SET counter = -5, time = 'text';"
                           "INSERT INTO deleted_lists VALUES (x'0808', 9, 9);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    KeyListStore store(storePath());
    const std::optional<DeletedList> deleted = store.DeletedListOf(IdOf(7));
    ASSERT_TRUE(deleted);
    // Values of the wrong sign or type read as zero and do not fail the store's open.
    EXPECT_EQ(deleted->Counter, 0u);
    EXPECT_EQ(deleted->Time, 0u);
    // The two-byte row is not taken for list 8, whose id is full length.
    EXPECT_EQ(store.DeletedListOf(IdOf(8)), std::nullopt);
}

} // namespace
