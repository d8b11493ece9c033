/*
 * These tests run the key list store against a real file in a folder made for each test. List
 * names match without regard to case, keep their first spelling, sort that way, and never become
 * paths, files or SQL. Every value keeps every byte. A write touches only its own values, and a
 * write of many values or a failed commit leaves nothing behind. Busy, read-only and foreign files
 * fail with summaries such as "write k7: busy", caught through RaisedBy and ErrorOf. RawDatabase
 * opens the same file beside the store to read the lists and list_values tables directly, inject
 * failures with triggers, or hold locks.
 */
#include "KeyListStore.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"

#include "Cp1251.h"
#include "reliability/StoreFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::ElementsAre;
using namespace store_files;

namespace {

// Every key slot from 1 to KeyCount is filled from key(n); the other fields of StoredList keep
// their defaults.
StoredList ListWith(const std::string& password, const std::string& stamp,
                    const std::function<std::string(int)>& key) {
    StoredList list;
    list.Password = password;
    list.LockStamp = stamp;
    for (int n = 1; n <= KeyCount; ++n)
        list.Keys[n] = key(n);
    return list;
}

// Only the password, the lock stamp and the key slots are compared; Record is not.
void ExpectSameList(const StoredList& actual, const StoredList& expected) {
    EXPECT_EQ(actual.Password, expected.Password);
    EXPECT_EQ(actual.LockStamp, expected.LockStamp);
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(actual.Keys[n], expected.Keys[n]) << "key " << n;
}

class KeyListStoreTest : public StoreFolderTest {
protected:
    // The store opens on first use, so store() called after closeStore reopens the file as a new
    // start of the program would.
    KeyListStore& store() {
        if (!store_)
            store_ = std::make_unique<KeyListStore>(storePath());
        return *store_;
    }
    void closeStore() { store_.reset(); }

    std::unique_ptr<KeyListStore> store_;
};

// Reading a name that is not yet known adds it as an empty list, and the name is still listed
// after the store is reopened.
TEST_F(KeyListStoreTest, FirstRunHasNoListsAndReadingANameCreatesIt) {
    EXPECT_TRUE(store().ListNames().empty());
    const StoredList list = store().ReadList(Cp("Работа"));
    ExpectSameList(list, StoredList{});
    EXPECT_THAT(store().ListNames(), ElementsAre(Cp("Работа")));

    closeStore(); // offered again at the next start
    EXPECT_THAT(store().ListNames(), ElementsAre(Cp("Работа")));
    EXPECT_EQ(store().ReadAccessValues(Cp("Работа")).Password, "");
}

// The write and the read under the second spelling reach the list made under the first. Only one
// name per pair is listed.
TEST_F(KeyListStoreTest, ListNamesIgnoreCaseAndKeepTheFirstSpelling) {
    const std::pair<const char*, const char*> spellings[] = {
        {"Работа", "РАБОТА"}, {"ёлка", "ЁЛКА"}, {"Mail", "mAIL"}, {"Її", "її"}};
    for (const auto& [first, other] : spellings) {
        SCOPED_TRACE(first);
        store().ReadList(Cp(first));
        store().WriteKey(Cp(other), 3, "three");
        EXPECT_EQ(store().ReadList(Cp(other)).Keys[3], "three");
        EXPECT_EQ(store().ReadList(Cp(first)).Keys[3], "three");
    }
    // Each pair was made under its first spelling, so the listed names are the first spellings, in
    // case-blind order.
    EXPECT_THAT(store().ListNames(), ElementsAre("Mail", Cp("ёлка"), Cp("Її"), Cp("Работа")));
}

TEST_F(KeyListStoreTest, ListNamesAreSortedWithoutRegardToCase) {
    for (const std::string& name : {std::string("b"), std::string("C"), std::string("A"),
                                    Cp("Яблоко"), std::string("a2"), Cp("работа")})
        store().ReadList(name);
    // "A" before "a2" before "b" before "C" shows that case is ignored. Plain byte order would put
    // "A" and "C" ahead of "a2" and "b".
    EXPECT_THAT(store().ListNames(), ElementsAre("A", "a2", "b", "C", Cp("работа"), Cp("Яблоко")));
}

// A list name is one opaque name: no nesting at a backslash, no path, no SQL.
TEST_F(KeyListStoreTest, ListNamesAreOpaque) {
    // % and _ are wildcards in SQL LIKE. A lookup that took a name as a pattern could reach
    // another list, so each name must read back only its own value.
    const std::vector<std::string> names = {"a\\b",
                                            "a/b",
                                            "..",
                                            "../x",
                                            "\\",
                                            "'; DROP TABLE lists; --",
                                            "\"quoted\"",
                                            "%",
                                            "_",
                                            "a%",
                                            "x'); DELETE FROM list_values; --"};
    for (const auto& name : names)
        store().WriteKey(name, 1, "value of " + name);
    std::vector<std::string> listed = store().ListNames();
    std::vector<std::string> expected = names;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected); // "a" was never made from "a\b" or "a/b"
    for (const auto& name : names)
        EXPECT_EQ(store().ReadList(name).Keys[1], "value of " + name) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(storePath()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFolder()),
                            std::filesystem::directory_iterator()),
              1); // no files were made from a name
}

TEST_F(KeyListStoreTest, ValuesKeepEveryByte) {
    const std::string all = AllBytes();
    // This six-byte value begins and ends with zero bytes, so a value cut at its first zero byte
    // would read as empty.
    const std::string zeros("\0a\0\0b\0", 6);
    store().WriteKey("L", 7, all);
    store().WriteKey("L", 8, zeros);
    store().WriteLockStamp("L", zeros);
    StoredList list = store().ReadList("L");
    EXPECT_EQ(list.Keys[7], all);
    EXPECT_EQ(list.Keys[8], zeros);
    EXPECT_EQ(list.LockStamp, zeros);

    TKeySlots keys;
    for (int n = 1; n <= KeyCount; ++n)
        keys[n] = all.substr(n * 6, n) + std::string(1, '\0');
    store().WriteAllValues("L", zeros + all, keys);
    // Reopening proves the values come back from the file.
    closeStore();
    list = store().ReadList("L");
    EXPECT_EQ(list.Password, zeros + all);
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(list.Keys[n], keys[n]) << n;
}

TEST_F(KeyListStoreTest, EmptyValueReadsLikeAMissingOne) {
    store().WriteKey("L", 7, "x");
    store().WriteKey("L", 7, "");
    const StoredList list = store().ReadList("L");
    EXPECT_EQ(list.Keys[7], "");
    EXPECT_EQ(list.Keys[8], ""); // never written
    // Writing an empty value left a row of length zero named K7, yet it reads the same as slot 8,
    // which has no row at all.
    RawDatabase raw(storePath());
    EXPECT_THAT(raw.Column("SELECT length(data) FROM list_values WHERE name = 'K7'"),
                ElementsAre("0"));
}

TEST_F(KeyListStoreTest, WriteKeyWritesOnlyItsOwnValue) {
    for (const int number : {1, 7, 10, 40}) {
        SCOPED_TRACE(number);
        const std::string list = "list " + std::to_string(number);
        store().WriteKey(list, number, "key");
        const StoredList read = store().ReadList(list);
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(read.Keys[n], n == number ? "key" : "") << n;
        EXPECT_EQ(read.Password, "");
        EXPECT_EQ(read.LockStamp, "");
        RawDatabase raw(storePath());
        // The query compares the list name with a blob. SQLite never counts a text equal to a
        // blob, so this finds the row only if list names are kept as blobs. Exactly one value row,
        // named "K" plus the slot number, must exist.
        EXPECT_THAT(raw.Column("SELECT v.name FROM list_values v JOIN lists l ON l.id = v.list_id "
                               "WHERE l.name = CAST('" +
                               list + "' AS BLOB)"),
                    ElementsAre("K" + std::to_string(number)));
    }
}

TEST_F(KeyListStoreTest, OtherValueNamesAreIgnored) {
    store().WriteKey("L", 7, "seven");
    {
        RawDatabase raw(storePath());
        // For every list this adds rows whose names are close to key names but are not "K"
        // followed by a plain number: K0, K41, K07 with its leading zero, a bare K, FOO and KEY2.
        // ReadList must ignore every one of them.
        raw.Exec("INSERT INTO list_values(list_id, name, data) SELECT id, n.name, x'41' FROM lists,"
                 " (SELECT 'K0' AS name UNION SELECT 'K41' UNION SELECT 'K07' UNION SELECT 'FOO'"
                 "  UNION SELECT 'K' UNION SELECT 'KEY2') AS n");
    }
    StoredList expected;
    expected.Keys[7] = "seven";
    ExpectSameList(store().ReadList("L"), expected);
}

TEST_F(KeyListStoreTest, LockStampIsWrittenReadAndCleared) {
    store().WriteKey("L", 1, "one");
    store().WriteLockStamp("L", "46368,5069444461");
    EXPECT_EQ(store().ReadAccessValues("L").LockStamp, "46368,5069444461");
    // The read under "l" finds the stamp written under "L".
    EXPECT_EQ(store().ReadList("l").LockStamp, "46368,5069444461");

    store().ClearLockStamp("L");
    EXPECT_EQ(store().ReadList("L").LockStamp, "");
    EXPECT_EQ(store().ReadList("L").Keys[1], "one"); // nothing else goes
    EXPECT_NO_THROW(store().ClearLockStamp("L"));    // none left: no error
    EXPECT_NO_THROW(store().ClearLockStamp("never seen"));
    EXPECT_EQ(store().ReadList("never seen").LockStamp, "");
}

TEST_F(KeyListStoreTest, WriteAllValuesWritesPasswordAndEveryKey) {
    // The stamp and an old key 5 are written first. In the expected list every third slot is
    // empty, so writing all values must also empty slots. Key 5 becomes "key 5", and the stamp
    // written earlier survives.
    store().WriteLockStamp("L", "46000");
    store().WriteKey("L", 5, "old five");
    const StoredList expected = ListWith("pw", "46000", [](int n) {
        return n % 3 == 0 ? std::string() : "key " + std::to_string(n);
    });
    store().WriteAllValues("L", expected.Password, expected.Keys);
    ExpectSameList(store().ReadList("L"), expected); // the lock stamp stays
    const AccessValues access = store().ReadAccessValues("L");
    EXPECT_EQ(access.Password, "pw");
    EXPECT_EQ(access.LockStamp, "46000");
}

TEST_F(KeyListStoreTest, DeleteListRemovesOnlyThatList) {
    for (const std::string& name : {Cp("Работа"), std::string("Home")}) {
        store().WriteAllValues(name, "pw " + name, TKeySlots{});
        store().WriteKey(name, 12, "twelve " + name);
        store().WriteLockStamp(name, "46000");
    }
    // Deleting under another case spelling removes the list.
    store().DeleteList(Cp("РАБОТА"));
    EXPECT_THAT(store().ListNames(), ElementsAre("Home"));
    {
        RawDatabase raw(storePath());
        // No value row points at a missing list, so deleting a list also takes its values.
        EXPECT_THAT(raw.Column("SELECT count(*) FROM list_values WHERE list_id NOT IN "
                               "(SELECT id FROM lists)"),
                    ElementsAre("0"));
    }
    const StoredList home = store().ReadList("Home");
    EXPECT_EQ(home.Password, "pw Home");
    EXPECT_EQ(home.Keys[12], "twelve Home");
    EXPECT_EQ(home.LockStamp, "46000");
    ExpectSameList(store().ReadList(Cp("Работа")), StoredList{}); // gone: a new, empty list
    EXPECT_NO_THROW(store().DeleteList("no such list"));
}

// A password change is all or nothing: a failure at k20 leaves every value as it was.
TEST_F(KeyListStoreTest, WriteAllValuesFailingHalfWayChangesNothing) {
    const StoredList before =
        ListWith("old pw", "46000", [](int n) { return "old " + std::to_string(n); });
    store().WriteAllValues("L", before.Password, before.Keys);
    store().WriteLockStamp("L", before.LockStamp);
    {
        RawDatabase raw(storePath());
        // The trigger aborts only the insert of the K20 row, so WriteAllValues fails partway
        // through. Its summary is "write k20: other", and the trigger's message comes back as the
        // detail.
        raw.Exec("CREATE TRIGGER fail_k20 BEFORE INSERT ON list_values WHEN NEW.name = 'K20' "
                 "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    }
    const StoredList after =
        ListWith("new pw", "", [](int n) { return "new " + std::to_string(n); });
    // "new list" does not exist yet; the failed write must not create it.
    for (const char* list : {"L", "new list"}) {
        SCOPED_TRACE(list);
        const Raised error =
            RaisedBy([&] { store().WriteAllValues(list, after.Password, after.Keys); });
        EXPECT_EQ(error.summary, "write k20: other");
        EXPECT_EQ(error.failure.detail, "injected");
    }
    ExpectSameList(store().ReadList("L"), before);
    EXPECT_THAT(store().ListNames(), ElementsAre("L")); // the new list was not made either

    // The store still works after the failed transaction.
    RawDatabase(storePath()).Exec("DROP TRIGGER fail_k20");
    // Once the trigger is gone the same write succeeds, and the old lock stamp stays because
    // WriteAllValues does not write it.
    store().WriteAllValues("L", after.Password, after.Keys);
    ExpectSameList(store().ReadList("L"),
                   ListWith("new pw", "46000", [](int n) { return "new " + std::to_string(n); }));
}

// Two running copies share the file: the last write wins and nothing else is lost.
TEST_F(KeyListStoreTest, TwoStoresOnOneFileInterleave) {
    // Two stores on one file each have their own connection. The second write to key 2 is "first
    // 2", so it wins, and the stamp written through the second store is seen by the first.
    KeyListStore first(storePath());
    KeyListStore second(storePath());
    first.ReadList("Mail");
    second.ReadList("MAIL");
    first.WriteKey("Mail", 1, "first 1");
    second.WriteKey("mail", 2, "second 2");
    first.WriteKey("MAIL", 2, "first 2");
    second.WriteLockStamp("Mail", "46000");
    first.WriteKey("Mail", 3, "first 3");
    for (KeyListStore* store : {&first, &second}) {
        const StoredList list = store->ReadList("Mail");
        EXPECT_EQ(list.Keys[1], "first 1");
        EXPECT_EQ(list.Keys[2], "first 2");
        EXPECT_EQ(list.Keys[3], "first 3");
        EXPECT_EQ(list.LockStamp, "46000");
        EXPECT_THAT(store->ListNames(), ElementsAre("Mail"));
    }
    // A delete through one store is seen at once by the other.
    second.DeleteList("Mail");
    EXPECT_TRUE(first.ListNames().empty());
}

TEST_F(KeyListStoreTest, BusyStoreFailsAfterTheTimeoutAndLosesNothing) {
    store().WriteKey("L", 1, "one");
    // A short busy timeout keeps the failed waits brief.
    store().SetBusyTimeout(20);
    RawDatabase other(storePath());
    // The other connection holds an exclusive lock, so reads and writes through the store wait and
    // then fail.
    other.Exec("BEGIN EXCLUSIVE");
    const Raised busy = RaisedBy([&] { store().WriteKey("L", 7, "seven"); });
    EXPECT_EQ(busy.summary, "write k7: busy");
    EXPECT_EQ(busy.failure.sqliteCode, SQLITE_BUSY);
    EXPECT_EQ(busy.failure.path, storePath());
    EXPECT_EQ(busy.failure.detail, "database is locked");
    // The summary names the first value the write tried, here the password.
    EXPECT_EQ(ErrorOf([&] { store().WriteAllValues("L", "pw", TKeySlots{}); }), "write pass: busy");
    // An existing list that cannot be read is an error, never an empty list.
    EXPECT_EQ(ErrorOf([&] { store().ReadList("L"); }), "read: busy");
    // Once the lock is released, key 1 is still there and the earlier refused write now goes
    // through.
    other.Exec("COMMIT");

    StoredList expected;
    expected.Keys[1] = "one";
    ExpectSameList(store().ReadList("L"), expected);
    store().WriteKey("L", 7, "seven");
    EXPECT_EQ(store().ReadList("L").Keys[7], "seven");
}

// A reader that stays in its transaction lets a change begin but not commit. The commit fails
// after the wait with the change's error, nothing of it stays, and the store is released: the
// reader's own later write goes through at once, without waiting.
TEST_F(KeyListStoreTest, AFailedCommitChangesNothingAndReleasesTheStore) {
    const StoredList before =
        ListWith("pw", "46000", [](int n) { return "key " + std::to_string(n); });
    const struct {
        std::function<void(KeyListStore&)> change;
        const char* refusal;
    } changes[] = {
        {[](KeyListStore& s) { s.WriteKey("L", 7, "x"); }, "write k7: busy"},
        {[](KeyListStore& s) { s.WriteLockStamp("L", "1"); }, "write key1: busy"},
        {[](KeyListStore& s) { s.ClearLockStamp("L"); }, "write Key1: busy"},
        {[](KeyListStore& s) { s.WriteAllValues("L", "x", TKeySlots{}); }, "write k40: busy"},
        {[](KeyListStore& s) {
             // In the two RewriteList cases, the third argument is what the refusal's summary
             // names: "pass" and "k7".
             s.RewriteList("L", KeyListStore::WhenGone::Refuse, "pass",
                           [](const StoredList& l) { return l; });
         },
         "write pass: busy"},
        {[](KeyListStore& s) {
             s.RewriteList("L", KeyListStore::WhenGone::Refuse, "k7", [](const StoredList&) {
                 StoredList record;
                 record.Record = "a record";
                 return record;
             });
         },
         "write k7: busy"},
        {[](KeyListStore& s) { s.DeleteList("L"); }, "delete L: busy"},
    };
    store().WriteAllValues("L", before.Password, before.Keys);
    store().WriteLockStamp("L", before.LockStamp);
    store().SetBusyTimeout(20);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.refusal);
        // Each change gets a fresh reader. Its open read transaction lets the change begin but
        // blocks the commit.
        RawDatabase reader(storePath());
        reader.Exec("BEGIN; SELECT count(*) FROM list_values");
        EXPECT_EQ(ErrorOf([&] { c.change(store()); }), c.refusal);
        reader.Exec("COMMIT");
        // The reader takes the write lock itself. This succeeds only if the failed change rolled
        // back and let go of its lock.
        reader.Exec("BEGIN IMMEDIATE; COMMIT");
        ExpectSameList(store().ReadList("L"), before);
    }
}

// Opening the store creates the folder with mode 0700 and the file with mode 0600.
TEST_F(KeyListStoreTest, FileAndFolderAreForTheOwnerOnly) {
    store();
    EXPECT_EQ(ModeOf(storeFolder()), 0700u);
    EXPECT_EQ(ModeOf(storePath()), 0600u);
    closeStore();

    // Rights that were wider are tightened when the store is opened.
    ::chmod(storeFolder().c_str(), 0755);
    ::chmod(storePath().c_str(), 0664);
    store();
    EXPECT_EQ(ModeOf(storeFolder()), 0700u);
    EXPECT_EQ(ModeOf(storePath()), 0600u);
}

TEST_F(KeyListStoreTest, NewFileIsWritableWhateverTheUmask) {
    // Umask 0277 would take the owner's write right from a new file. The store must still end at
    // 0600 and be writable. The catch puts the umask back before rethrowing, so a failed open does
    // not leave it in place for later tests.
    const mode_t old = ::umask(0277);
    try {
        store();
    } catch (...) {
        ::umask(old);
        throw;
    }
    ::umask(old);
    EXPECT_EQ(ModeOf(storePath()), 0600u);
    store().WriteKey("L", 1, "one");
    EXPECT_EQ(store().ReadList("L").Keys[1], "one");
}

// A file that is not this program's store is refused, named in the error, and not touched.
TEST_F(KeyListStoreTest, ForeignFileIsRefusedAndLeftUnchanged) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string refusal; // the error's summary
    };
    // Each case builds one kind of foreign file with its expected refusal. The last case creates a
    // real store and then sets its user_version to 4, which must be refused as a newer format.
    const Case cases[] = {
        {"text file",
         [](const std::string& path) {
             std::string text;
             for (int i = 0; i < 300; ++i)
                 text += "this is not a database\n";
             WriteFile(path, text);
         },
         "open: not a store"},
        {"random bytes", [](const std::string& path) { WriteFile(path, AllBytes() + AllBytes()); },
         "open: not a store"},
        {"database of another program",
         [](const std::string& path) {
             RawDatabase(path).Exec("CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('x')");
         },
         "open: database of another program"},
        {"empty database another program marked",
         [](const std::string& path) { RawDatabase(path).Exec("PRAGMA user_version = 7"); },
         "open: database of another program"},
        {"other application id",
         [](const std::string& path) { RawDatabase(path).Exec("PRAGMA application_id = 42"); },
         "open: database of another program"},
        {"store of a newer version",
         [](const std::string& path) {
             { KeyListStore create(path); }
             RawDatabase(path).Exec("PRAGMA user_version = 4");
         },
         "open: newer format"},
    };
    std::filesystem::create_directories(storeFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file is removed so that each case starts from a missing file.
        std::filesystem::remove(storePath());
        c.make(storePath());
        // The bytes are taken before the open. Comparing them afterwards, and checking that no
        // journal appeared, shows the refusal left the file untouched.
        const std::string bytes = FileBytes(storePath());
        ASSERT_FALSE(bytes.empty());
        const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
        EXPECT_EQ(refused.summary, c.refusal);
        EXPECT_EQ(refused.failure.path, storePath());
        EXPECT_EQ(FileBytes(storePath()), bytes);
        EXPECT_FALSE(std::filesystem::exists(storePath() + "-journal"));
    }
}

// Reads and refused writes of a read-only store; what went wrong, or nothing. Run in a child
// process that is not root, since root may write any file.
std::string ReadOnlyFailure(const std::string& path) {
    // If leaving root fails, this text becomes the failure and the child exits with 1.
    if (!LeaveRoot())
        return "cannot leave root";
    KeyListStore store(path);
    const StoredList list = store.ReadList("L");
    if (list.Password != "pw" || list.Keys[7] != "seven" || list.LockStamp != "46000")
        return "values not read";
    if (store.ListNames() != std::vector<std::string>{"L"})
        return "names not read";
    // Reading a name never seen must give an empty list on a file that cannot be written.
    if (!store.ReadList("new").Password.empty())
        return "new list not empty";
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"WriteKey", [&] { store.WriteKey("L", 7, "x"); }},
        {"WriteLockStamp", [&] { store.WriteLockStamp("L", "1"); }},
        {"ClearLockStamp", [&] { store.ClearLockStamp("L"); }},
        {"WriteAllValues", [&] { store.WriteAllValues("L", "x", TKeySlots{}); }},
        {"DeleteList", [&] { store.DeleteList("L"); }},
    };
    for (const auto& [name, write] : writes) {
        // Each write must throw an error of kind ReadOnly; a summary of "no error" means nothing
        // was thrown.
        const Raised refused = RaisedBy(write);
        if (refused.summary == "no error")
            return std::string(name) + " was not refused";
        if (refused.failure.kind != StoreErrorKind::ReadOnly)
            return std::string(name) + " was refused as " + refused.summary;
    }
    // After all the refusals, key 7 and the single list name are unchanged.
    if (store.ReadList("L").Keys[7] != "seven" || store.ListNames().size() != 1)
        return "the store changed";
    return {};
}

// Any exception is turned into the failure text as well. The text goes to stderr so the death
// test's output shows it, and the exit code is 0 only when it is empty.
int ReadOnlyExitCode(const std::string& path) {
    std::string failure;
    try {
        failure = ReadOnlyFailure(path);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    std::fputs(failure.c_str(), stderr);
    return failure.empty() ? 0 : 1;
}

TEST_F(KeyListStoreTest, ReadOnlyFileReadsButRefusesWrites) {
    store().WriteAllValues("L", "pw", TKeySlots{});
    store().WriteKey("L", 7, "seven");
    store().WriteLockStamp("L", "46000");
    closeStore();
    ::chmod(storePath().c_str(), 0400);
    // When run as root, the folders and the file are handed to kNobody before the child drops
    // root.
    if (::geteuid() == 0) {
        for (const std::string& path : {folder_, storeFolder(), storePath()})
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
    // EXPECT_EXIT runs this in a child process. std::_Exit ends the child with ReadOnlyExitCode's
    // result, without running destructors or atexit handlers.
    EXPECT_EXIT(std::_Exit(ReadOnlyExitCode(storePath())), ::testing::ExitedWithCode(0), "");
    // The parent checks that nothing in the child widened the file's mode.
    EXPECT_EQ(ModeOf(storePath()), 0400u);
}

TEST(DefaultStorePath, FollowsXdgDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // The saved values are copied because setenv may overwrite the text that getenv pointed to.
    // They are set back at the end, and HOME is unset if it was unset before.
    const std::optional<std::string> xdg =
        savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    const std::optional<std::string> home =
        savedHome ? std::optional<std::string>(savedHome) : std::nullopt;

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data/place", 1);
    // An absolute XDG_DATA_HOME is used as the data folder. A relative one, or none at all, falls
    // back to HOME followed by .local/share.
    EXPECT_EQ(DefaultStorePath(), "/data/place/orvandeks/store.sqlite3");
    ::setenv("XDG_DATA_HOME", "relative/place", 1); // not absolute: ignored
    EXPECT_EQ(DefaultStorePath(), "/home/someone/.local/share/orvandeks/store.sqlite3");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultStorePath(), "/home/someone/.local/share/orvandeks/store.sqlite3");

    if (xdg)
        ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
