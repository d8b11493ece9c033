// The faults a store file meets on a desktop: no rights, a full disk, a damaged or foreign
// file, another program holding the lock. Each is raised as the store's error saying what went
// wrong and where, nothing crashes, what was stored before is still there afterwards, and a file
// that is not a sound store is never written to.

#include "KeyListStore.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "reliability/StoreFiles.h"
#include "reliability/WorkerPlan.h"
#include "reliability/WorkerProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sched.h>
#include <sqlite3.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace worker_plan;
using namespace store_files;

namespace {

const std::string kKeep = "Keep";

PlainList KeepList() {
    PlainList list{Password(0), {}};
    for (int n = 1; n <= KeyCount; ++n)
        list.Keys[n] = PlainKey(n, 0);
    return list;
}

// The list "Keep" as written before every fault, with a lock stamp.
void WriteKeep(const std::string& path) {
    KeyListStore store(path);
    StorePlainList(store, kKeep, KeepList());
    store.WriteLockStamp(kKeep, "46000,5");
}

// What is wrong with "Keep" as the store holds it now, or "".
std::string KeepProblem(KeyListStore& store, const PlainList& expected = KeepList(),
                        const std::string& stamp = "46000,5") {
    const auto read = ReadPlainList(store, kKeep, expected.Password);
    if (!read)
        return "Keep lost its password";
    for (int n = 1; n <= KeyCount; ++n)
        if (read->Keys[n] != expected.Keys[n])
            return "Keep lost key " + std::to_string(n);
    if (store.ReadAccessValues(kKeep).LockStamp != stamp)
        return "Keep lost its lock stamp";
    return "";
}

// Why a change failed, after what it was doing.
const std::string kReadOnly = ": read-only";
const std::string kFull = ": full";
const std::string kBusy = ": busy";

// Every change the store can make, with what its error says it was doing when it fails.
struct Change {
    const char* name;
    std::function<void(KeyListStore&)> apply;
    std::string failure;
};
const std::vector<Change>& ChangesOfKeep() {
    static const std::vector<Change> changes = {
        {"WriteKey", [](KeyListStore& s) { s.WriteKey(kKeep, 7, "x"); }, "write k7"},
        {"WriteLockStamp", [](KeyListStore& s) { s.WriteLockStamp(kKeep, "1"); }, "write key1"},
        {"ClearLockStamp", [](KeyListStore& s) { s.ClearLockStamp(kKeep); }, "write Key1"},
        {"WriteAllValues", [](KeyListStore& s) { s.WriteAllValues(kKeep, "x", TKeySlots{}); },
         "write pass"},
        {"DeleteList", [](KeyListStore& s) { s.DeleteList(kKeep); }, "delete Keep"},
    };
    return changes;
}

class StoreFaultsTest : public StoreFolderTest {
public: // the cases of a table reach the fixture from lambdas
    using StoreFolderTest::folder_;
    using StoreFolderTest::storeFolder;
    using StoreFolderTest::storePath;

    void SetUp() override {
        StoreFolderTest::SetUp();
        std::filesystem::create_directories(storeFolder());
        ::chmod(storeFolder().c_str(), 0700);
    }
    void TearDown() override {
        GiveBack();
        StoreFolderTest::TearDown();
    }
    // Hands the temporary folder, the store folder and the file to nobody, who the checks run
    // as when the test runs as root.
    void GiveToNobody() {
        if (::geteuid() != 0)
            return;
        for (const std::string& path : {folder_, storeFolder(), storePath()}) {
            if (std::filesystem::exists(path)) {
                ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
            }
        }
    }

    // Undoes the rights a case took away.
    void GiveBack() {
        for (const std::string& path : {folder_, storeFolder(), storePath()})
            ::chmod(path.c_str(), std::filesystem::is_directory(path) ? 0700 : 0600);
    }
    // Every file below the temporary folder with its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
            if (entry.is_regular_file())
                files[entry.path()] = FileBytes(entry.path());
        return files;
    }
};

// Places the store cannot be opened at: refused with the file named, and the folder when that
// is at fault, saying why; nothing made or changed.
TEST_F(StoreFaultsTest, UnusablePathIsRefusedNamingTheFile) {
    struct Case {
        const char* what;
        std::function<void(StoreFaultsTest&)> make;
        std::function<void(StoreFaultsTest&)> restrict; // rights taken away, for nobody
        std::string refusal;                            // the error's summary
        bool folderAtFault;
    };
    const auto none = [](StoreFaultsTest&) {};
    const Case cases[] = {
        {"the store path is a folder",
         [](StoreFaultsTest& t) { std::filesystem::create_directory(t.storePath()); }, none,
         "open: not a regular file", false},
        {"the store path is a link to a store",
         [](StoreFaultsTest& t) {
             WriteKeep(t.folder_ + "/elsewhere.sqlite3");
             std::filesystem::create_symlink(t.folder_ + "/elsewhere.sqlite3", t.storePath());
         },
         none, "open: symbolic link", false},
        {"the store path is a dangling link",
         [](StoreFaultsTest& t) {
             std::filesystem::create_symlink(t.folder_ + "/not-there", t.storePath());
         },
         none, "open: symbolic link", false},
        {"the store folder is a file",
         [](StoreFaultsTest& t) {
             std::filesystem::remove(t.storeFolder());
             WriteFile(t.storeFolder(), "a file where the folder should be");
         },
         none, "open: not a folder", true},
        {"the store folder cannot be made",
         [](StoreFaultsTest& t) { std::filesystem::remove(t.storeFolder()); },
         [](StoreFaultsTest& t) { ::chmod(t.folder_.c_str(), 0500); }, "open: system error", true},
        {"the store folder may not be entered",
         [](StoreFaultsTest& t) { WriteKeep(t.storePath()); },
         [](StoreFaultsTest& t) { ::chmod(t.storeFolder().c_str(), 0); }, "open: system error",
         false},
        {"the store file may not be read", [](StoreFaultsTest& t) { WriteKeep(t.storePath()); },
         [](StoreFaultsTest& t) { ::chmod(t.storePath().c_str(), 0200); }, "open: system error",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.make(*this);
        const auto before = Files();
        GiveToNobody();
        c.restrict(*this);
        const auto open = [&] {
            const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
            if (refused.summary != c.refusal)
                return "refused as " + refused.summary;
            if (refused.failure.path != storePath())
                return "the file is not named: " + refused.failure.path;
            if (refused.failure.folder != (c.folderAtFault ? storeFolder() : ""))
                return "the folder named is '" + refused.failure.folder + "'";
            return std::string();
        };
        EXPECT_EQ(FailureAsNobody(open), "");
        GiveBack();
        EXPECT_TRUE(Files() == before) << "files changed";
        EXPECT_FALSE(std::filesystem::exists(folder_ + "/not-there"));
    }
}

// A store that may be read but not written: reads work, every change is refused as read-only
// and the file stays as it was, byte for byte.
TEST_F(StoreFaultsTest, StoreWithoutWriteRightsReadsAndRefusesEveryChange) {
    const std::pair<const char*, std::function<void(StoreFaultsTest&)>> cases[] = {
        {"read-only file", [](StoreFaultsTest& t) { ::chmod(t.storePath().c_str(), 0400); }},
        {"read-only folder", [](StoreFaultsTest& t) { ::chmod(t.storeFolder().c_str(), 0500); }},
    };
    for (const auto& [what, restrict] : cases) {
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        WriteKeep(storePath());
        restrict(*this);
        GiveToNobody();
        const std::string bytes = FileBytes(storePath());
        EXPECT_EQ(FailureAsNobody([&] {
                      KeyListStore store(storePath());
                      std::string problems = KeepProblem(store);
                      for (const Change& change : ChangesOfKeep()) {
                          const std::string error = ErrorOf([&] { change.apply(store); });
                          if (error != change.failure + kReadOnly)
                              problems += std::string(change.name) + ": " + error + "; ";
                      }
                      if (store.ListNames() != std::vector<std::string>{kKeep})
                          problems += "the names changed; ";
                      return problems + KeepProblem(store);
                  }),
                  "");
        EXPECT_TRUE(FileBytes(storePath()) == bytes) << "the file changed";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFolder()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// SQLite's page limit, put on every connection this process opens from now on: the store file
// cannot grow past its size, as on a full disk.
std::atomic<int> g_pageLimit{0};
int LimitPages(sqlite3* db, char**, const sqlite3_api_routines*) {
    if (const int limit = g_pageLimit.load())
        sqlite3_exec(db, ("PRAGMA max_page_count = " + std::to_string(limit)).c_str(), nullptr,
                     nullptr, nullptr);
    return SQLITE_OK;
}

// A full disk while the store holds "Keep": lists are added until a write fails, then every
// change is tried once more; afterwards "Keep" and every list written in full are there, the
// list that failed is not, and once there is room again writes work.
std::string FullDiskProblem(const std::string& path, const std::function<void()>& makeFull,
                            const std::function<void()>& makeRoom) {
    WriteKeep(path);
    {
        KeyListStore store(path);
        StorePlainList(store, "Spare", KeepList());
    }
    makeFull();
    std::string problems;
    {
        KeyListStore store(path);
        PlainList big{Password(1), {}};
        for (int n = 1; n <= KeyCount; ++n)
            big.Keys[n] = PlainKey(40, n % 2);
        int written = 0;
        std::string error;
        while (written < 5000) {
            error =
                ErrorOf([&] { StorePlainList(store, "Filler " + std::to_string(written), big); });
            if (error != "no error")
                break;
            ++written;
        }
        if (error.rfind("write ", 0) != 0)
            return "the disk never filled or failed oddly: " + error;
        // What a change may do on a full disk: succeed, or fail as full and change nothing.
        PlainList keep = KeepList();
        std::string stamp = "46000,5";
        const std::string wrote = ErrorOf([&] {
            WriteListKey(store, kKeep, SessionOn(store, kKeep, keep.Password).value(), 7,
                         big.Keys[1], {});
        });
        if (wrote == "no error")
            keep.Keys[7] = big.Keys[1];
        else if (wrote != "write k7" + kFull)
            problems += "WriteKey: " + wrote + "; ";
        const std::string stamped = ErrorOf([&] { store.WriteLockStamp(kKeep, "46001,25"); });
        if (stamped == "no error")
            stamp = "46001,25";
        else if (stamped != "write key1" + kFull)
            problems += "WriteLockStamp: " + stamped + "; ";
        const std::string changed = ErrorOf([&] {
            PlainList other = keep;
            other.Password = Password(1);
            StorePlainList(store, kKeep, other);
        });
        if (changed == "no error")
            keep.Password = Password(1);
        else if (changed != "write pass" + kFull)
            problems += "WriteAllValues: " + changed + "; ";
        const std::string deleted = ErrorOf([&] { store.DeleteList("Spare"); });
        if (deleted != "no error" && deleted != "delete Spare" + kFull)
            problems += "DeleteList: " + deleted + "; ";
        problems += KeepProblem(store, keep, stamp);

        std::vector<std::string> names = store.ListNames();
        const bool spareLeft = deleted != "no error";
        if (names.size() != static_cast<std::size_t>(written + 1 + spareLeft))
            problems += "lists: " + std::to_string(names.size()) + " for " +
                        std::to_string(written) + " written; ";
        for (int i = 0; i < written; ++i) {
            const auto filler = ReadPlainList(store, "Filler " + std::to_string(i), big.Password);
            if (!filler || filler->Keys[40] != big.Keys[40])
                problems += "filler " + std::to_string(i) + " is not whole; ";
        }
        if (spareLeft && !ReadPlainList(store, "Spare", Password(0)))
            problems += "Spare was hurt; ";
    }
    makeRoom();
    {
        KeyListStore store(path);
        StorePlainList(store, "After", KeepList());
        if (!ReadPlainList(store, "After", Password(0)))
            problems += "no write once there is room; ";
    }
    store_files::RawDatabase raw(path);
    if (raw.Column("PRAGMA integrity_check") != std::vector<std::string>{"ok"})
        problems += "the database is damaged; ";
    return problems;
}

// A new store where the disk is full: refused naming the file, made once there is room.
std::string NewStoreOnFullDiskProblem(const std::string& path,
                                      const std::function<void()>& makeFull,
                                      const std::function<void()>& makeRoom) {
    makeFull();
    const Raised refused = RaisedBy([&] { KeyListStore store(path); });
    if (refused.summary.rfind("open: ", 0) != 0 || refused.failure.path != path)
        return "a new store on a full disk: " + refused.summary;
    makeRoom();
    KeyListStore store(path);
    store.WriteKey("L", 1, "one");
    return store.ReadList("L").Keys[1] == "one" ? "" : "the new store does not work";
}

TEST_F(StoreFaultsTest, FullStoreFileLosesNothing) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(LimitPages));
    const auto makeFull = [] { g_pageLimit = 1; }; // no page more than the file has now
    const auto makeRoom = [] { g_pageLimit = 0; };
    EXPECT_EQ(FullDiskProblem(storePath(), makeFull, makeRoom), "");
    // The limit stays on connections opened under it; a fresh start gets room.
    g_pageLimit = 0;
    EXPECT_EQ(NewStoreOnFullDiskProblem(folder_ + "/new/store.sqlite3", makeFull, makeRoom), "");
    sqlite3_reset_auto_extension();
}

// The same on a real, small file system that runs full (a tmpfs, where this test may mount
// one; in a child with mounts of its own, so that nothing stays mounted).
TEST_F(StoreFaultsTest, FullFileSystemLosesNothing) {
    const std::string disk = folder_ + "/disk";
    std::filesystem::create_directory(disk);
    const std::string result = FailureInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return "skip: cannot mount a tmpfs here";
        const std::string filler = disk + "/filler";
        const auto makeFull = [&] {
            std::FILE* file = std::fopen(filler.c_str(), "ab");
            const std::string block(4096, 'f');
            while (file && std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
                   std::fflush(file) == 0) {
            }
            if (file)
                std::fclose(file);
        };
        const auto makeRoom = [&] { std::filesystem::remove(filler); };
        std::string problems = FullDiskProblem(disk + "/a/store.sqlite3", makeFull, makeRoom);
        problems += NewStoreOnFullDiskProblem(disk + "/b/store.sqlite3", makeFull, makeRoom);
        return problems;
    });
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

// A store damaged on disk is refused when it is opened, naming the file, and never written.
TEST_F(StoreFaultsTest, DamagedStoreIsRefusedAndLeftAsItIs) {
    {
        KeyListStore store(storePath());
        // Short keys: each list's record in its own page of the value tree, none in an overflow
        // page, whose content only the record's seal checks.
        PlainList list = KeepList();
        for (std::string& key : list.Keys)
            key = key.substr(0, 12);
        for (int i = 0; i < 200; ++i) {
            list.Password = "password " + std::to_string(i);
            StorePlainList(store, "List " + std::to_string(i), list);
        }
    }
    RawDatabase raw(storePath());
    // Every page in use, the last one too: a cut into a free page would damage nothing.
    raw.Exec("VACUUM");
    const auto rootPage = [&](const char* name) {
        return std::stoi(
            raw.Column(std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + name +
                       "'")
                .at(0));
    };
    const int listsRoot = rootPage("lists"), valuesRoot = rootPage("list_values");
    const std::string sound = FileBytes(storePath());
    constexpr std::size_t page = 8192;
    ASSERT_EQ(raw.Column("PRAGMA page_size"), std::vector<std::string>{"8192"});
    ASSERT_GT(sound.size(), 20 * page);

    const auto pageAt = [](int number) { return static_cast<std::size_t>(number - 1) * page; };
    const std::pair<const char*, std::function<void(std::string&)>> damages[] = {
        {"cut to 100 bytes", [](std::string& b) { b.resize(100); }},
        {"cut to its first page", [](std::string& b) { b.resize(page); }},
        {"cut to half", [](std::string& b) { b.resize(b.size() / 2 / page * page); }},
        {"cut inside the last page", [](std::string& b) { b.resize(b.size() - 1000); }},
        {"header text damaged", [](std::string& b) { b[0] = 'X'; }},
        {"page size damaged", [](std::string& b) { b[16] = 0x03, b[17] = 0x00; }},
        {"schema text damaged",
         [](std::string& b) {
             const auto at = b.find("CREATE TABLE list_values");
             b.replace(at, 12, "CREATE TABLX");
         }},
        {"list table page zeroed",
         [&](std::string& b) { std::fill_n(b.begin() + pageAt(listsRoot), page, '\0'); }},
        {"value tree page of an unknown kind",
         [&](std::string& b) { b[pageAt(valuesRoot)] = 0x07; }},
        {"value tree page pointing past the file",
         [&](std::string& b) {
             // The right-most child of the interior root page.
             for (std::size_t i = 8; i < 12; ++i)
                 b[pageAt(valuesRoot) + i] = '\x7F';
         }},
        {"last page overwritten with noise",
         [](std::string& b) {
             std::mt19937 random(1251);
             for (std::size_t i = b.size() - page; i < b.size(); ++i)
                 b[i] = static_cast<char>(random());
         }},
        {"free list pointing past the file",
         [](std::string& b) { b[32] = 0x00, b[33] = 0x0F, b[34] = 0x00, b[35] = 0x00; }},
    };
    ASSERT_EQ(sound[pageAt(valuesRoot)], 0x02) << "the value tree is expected to have levels";
    // Checked as it opens, or opened on its marks alone and checked before any list is used
    // (the program's start, which shows the names first).
    enum class Way { AtOpen, Later, LaterApart };
    for (const auto& [what, damage] : damages)
        for (const auto way : {Way::AtOpen, Way::Later, Way::LaterApart}) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(way == Way::AtOpen  ? "checked at open"
                         : way == Way::Later ? "checked later"
                                             : "checked later on a connection of its own");
            std::string bytes = sound;
            damage(bytes);
            WriteFile(storePath(), bytes);
            const Raised refused = RaisedBy([&] {
                KeyListStore store(storePath(), way == Way::AtOpen ? KeyListStore::Check::AtOpen
                                                                   : KeyListStore::Check::Later);
                if (way == Way::Later)
                    store.CheckSoundness();
                if (way == Way::LaterApart) {
                    EXPECT_TRUE(store.CheckSoundnessApart()) << "the file was not checked";
                }
                // Had it opened, the program would read and write the damaged file.
                store.ListNames();
                store.ReadList("List 7");
                store.WriteKey("List 7", 1, "x");
            });
            EXPECT_THAT(refused.summary, ::testing::AnyOf("open: not a store", "open: damaged"));
            EXPECT_EQ(refused.failure.path, storePath());
            EXPECT_TRUE(FileBytes(storePath()) == bytes) << "the file changed";
            EXPECT_FALSE(std::filesystem::exists(storePath() + "-journal"));
        }
}

// Another program holds the store's lock longer than the store waits: each operation raises
// its error and changes nothing; reads still work while the other one only writes.
TEST_F(StoreFaultsTest, StoreLockedByAnotherProcessFailsAfterTheWait) {
    WriteKeep(storePath());
    const std::string bytes = FileBytes(storePath());
    KeyListStore store(storePath());
    store.SetBusyTimeout(50);
    const std::string unreadable = "read: busy";
    for (const char* how : {"exclusive", "immediate"}) {
        SCOPED_TRACE(how);
        const bool readsWork = std::string(how) == "immediate";
        WorkerProcess holder({"hold", storePath(), how});
        ASSERT_TRUE(holder.AwaitTick());
        for (const Change& change : ChangesOfKeep())
            EXPECT_EQ(ErrorOf([&] { change.apply(store); }), change.failure + kBusy) << change.name;
        EXPECT_EQ(ErrorOf([&] { store.ListNames(); }), readsWork ? "no error" : unreadable);
        EXPECT_EQ(ErrorOf([&] { store.ReadList(kKeep); }), readsWork ? "no error" : unreadable);
        EXPECT_EQ(ErrorOf([&] { store.ReadAccessValues("New"); }),
                  readsWork ? "no error" : unreadable);
        if (readsWork) {
            EXPECT_EQ(KeepProblem(store), "");
        }
        holder.CloseInput();
        EXPECT_EQ(WorkerProcess::Describe(holder.Wait()), "exited 0");
    }
    EXPECT_TRUE(FileBytes(storePath()) == bytes) << "the file changed";
    EXPECT_EQ(KeepProblem(store), "");
    EXPECT_THAT(store.ListNames(), ::testing::ElementsAre(kKeep)); // "New" was not made
    store.WriteKey(kKeep, 7, "x");
    EXPECT_EQ(store.ReadList(kKeep).Keys[7], "x");
}

// A store locked at start for longer than the wait: refused naming the file, as busy rather
// than damaged, and untouched; it opens once the lock is gone.
TEST_F(StoreFaultsTest, StoreLockedAtStartIsReportedAsBusy) {
    WriteKeep(storePath());
    const std::string bytes = FileBytes(storePath());
    {
        WorkerProcess holder({"hold", storePath(), "exclusive"});
        ASSERT_TRUE(holder.AwaitTick());
        const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
        EXPECT_EQ(refused.summary, "open: busy");
        EXPECT_EQ(refused.failure.path, storePath());
        EXPECT_EQ(refused.failure.sqliteCode & 0xFF, SQLITE_BUSY);
        EXPECT_EQ(refused.failure.detail, "database is locked");
    }
    EXPECT_TRUE(FileBytes(storePath()) == bytes) << "the file changed";
    KeyListStore store(storePath());
    EXPECT_EQ(KeepProblem(store), "");
}

// Folders above the store may be links (/home -> /var/home, XDG_DATA_HOME on another disk):
// the store opens, lives in the folder the links lead to, and a new one is made there.
TEST_F(StoreFaultsTest, StoreBehindLinkedFoldersOpens) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<std::string(StoreFaultsTest&)> place; // the store path the program uses
        std::string realFolder;                             // below folder_
    };
    const Case cases[] = {
        {"/home a link",
         [](StoreFaultsTest& t) {
             fs::create_directories(t.folder_ + "/var/home/user");
             fs::create_directory_symlink("var/home", t.folder_ + "/home");
             return t.folder_ + "/home/user/.local/share/orvandeks/store.sqlite3";
         },
         "/var/home/user/.local/share/orvandeks"},
        {"XDG_DATA_HOME a link",
         [](StoreFaultsTest& t) {
             fs::create_directories(t.folder_ + "/disk/data");
             fs::create_directory_symlink(t.folder_ + "/disk/data", t.folder_ + "/data");
             const char* saved = std::getenv("XDG_DATA_HOME");
             const std::string restore = saved ? saved : "";
             ::setenv("XDG_DATA_HOME", (t.folder_ + "/data").c_str(), 1);
             const std::string path = DefaultStorePath();
             if (saved)
                 ::setenv("XDG_DATA_HOME", restore.c_str(), 1);
             else
                 ::unsetenv("XDG_DATA_HOME");
             return path;
         },
         "/disk/data/orvandeks"},
        {"the store folder a link",
         [](StoreFaultsTest& t) {
             fs::create_directories(t.folder_ + "/elsewhere");
             fs::remove(t.storeFolder());
             fs::create_directory_symlink(t.folder_ + "/elsewhere", t.storeFolder());
             return t.storePath();
         },
         "/elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string path = c.place(*this);
        const std::string real = folder_ + c.realFolder + "/store.sqlite3";
        {
            KeyListStore store(path);
            EXPECT_EQ(store.Path(), real);
            StorePlainList(store, kKeep, KeepList());
            store.WriteLockStamp(kKeep, "46000,5");
        }
        KeyListStore again(path);
        EXPECT_EQ(KeepProblem(again), "");
        EXPECT_EQ(ModeOf(real), 0600u);
        EXPECT_EQ(ModeOf(folder_ + c.realFolder), 0700u);
    }
}

// A store folder or file that another user owns, or a FIFO in the file's place, is refused
// with the place named and the reason given; nothing there is changed or made, and the modes
// another user set are left to that user.
TEST_F(StoreFaultsTest, ForeignOrWrongPlacesAreRefusedNamingThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    struct Case {
        const char* what;
        std::function<void(StoreFaultsTest&)> make;
        std::string refusal; // the error's summary
        bool folderAtFault;
    };
    const Case cases[] = {
        {"a world-open folder of another user with a store in it",
         [](StoreFaultsTest& t) {
             WriteKeep(t.storePath());
             ASSERT_EQ(::chown(t.storeFolder().c_str(), kNobody, kNobody), 0);
             ASSERT_EQ(::chown(t.storePath().c_str(), kNobody, kNobody), 0);
             ::chmod(t.storeFolder().c_str(), 0777);
             ::chmod(t.storePath().c_str(), 0666);
         },
         "open: owned by another user", true},
        {"an empty folder of another user",
         [](StoreFaultsTest& t) {
             ASSERT_EQ(::chown(t.storeFolder().c_str(), kNobody, kNobody), 0);
         },
         "open: owned by another user", true},
        {"a store file of another user",
         [](StoreFaultsTest& t) {
             WriteKeep(t.storePath());
             ASSERT_EQ(::chown(t.storePath().c_str(), kNobody, kNobody), 0);
         },
         "open: owned by another user", false},
        {"a FIFO in the file's place",
         [](StoreFaultsTest& t) { ASSERT_EQ(::mkfifo(t.storePath().c_str(), 0600), 0); },
         "open: not a regular file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.make(*this);
        const auto before = Files();
        const mode_t folderMode = ModeOf(storeFolder());
        const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
        EXPECT_EQ(refused.summary, c.refusal);
        const StoreFailure& failure = refused.failure;
        EXPECT_EQ(failure.path, storePath());
        EXPECT_EQ(failure.folder, c.folderAtFault ? storeFolder() : "");
        if (failure.kind == StoreErrorKind::ForeignOwner) {
            EXPECT_EQ(failure.ownerUid, kNobody);
            EXPECT_EQ(failure.processUid, 0u);
        }
        EXPECT_TRUE(Files() == before) << "files changed";
        EXPECT_EQ(ModeOf(storeFolder()), folderMode);
        // Back to the test's own user, so that TearDown can remove it.
        EXPECT_EQ(::chown(storeFolder().c_str(), 0, 0), 0);
    }

    // The other way round: a folder of root's, open to all, used by another user.
    TearDown();
    SetUp();
    ::chmod(folder_.c_str(), 0755);
    ::chmod(storeFolder().c_str(), 0777);
    EXPECT_EQ(FailureAsNobody([&] {
                  const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
                  const StoreFailure& failure = refused.failure;
                  if (refused.summary != "open: owned by another user" ||
                      failure.folder != storeFolder() || failure.ownerUid != 0 ||
                      failure.processUid != kNobody)
                      return refused.summary + ", " + DescribeStoreFailure(failure);
                  return std::string();
              }),
              "");
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

// A store folder of the user's own, open to all, whose rights cannot be narrowed (here: the
// immutable attribute) is refused: others could put files into it.
TEST_F(StoreFaultsTest, AnOpenFolderThatCannotBeNarrowedIsRefused) {
    ::chmod(storeFolder().c_str(), 0777);
    if (!SetImmutable(storeFolder(), true))
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
    SetImmutable(storeFolder(), false);
    EXPECT_EQ(refused.summary, "open: open to others");
    EXPECT_EQ(refused.failure.path, storePath());
    EXPECT_EQ(refused.failure.folder, storeFolder());
    EXPECT_EQ(refused.failure.mode, 0777u);
    EXPECT_EQ(refused.failure.systemError, EPERM);
    EXPECT_EQ(ModeOf(storeFolder()), 0777u);
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

// An open that fails after it made the store file takes the file away again: no empty file
// is left to be taken for a store later.
TEST_F(StoreFaultsTest, AFailedOpenLeavesNoEmptyFileBehind) {
    // A folder where SQLite keeps its journal: the new store cannot be set up.
    std::filesystem::create_directory(storePath() + "-journal");
    EXPECT_EQ(ErrorOf([&] { KeyListStore store(storePath()); }), "open: not created");
    EXPECT_FALSE(std::filesystem::exists(storePath()));
}

// A write interrupted by a crash leaves its journal behind; the next open rolls it back into
// the file, and has to delete the journal. In a folder that takes no change it cannot: the
// error says so, naming the folder that must take changes, and is not one of a file left
// unchanged.
TEST_F(StoreFaultsTest, ALeftOverJournalThatCannotBeRemovedIsNamed) {
    WriteKeep(storePath());
    ASSERT_NO_FATAL_FAILURE(store_files::LeaveInterruptedWrite(storePath()));
    const std::string journal = storePath() + "-journal";
    ::chmod(storeFolder().c_str(), 0500);
    GiveToNobody();
    if (::geteuid() == 0) { // the journal is the crashed writer's, that is the user's
        ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
    }
    EXPECT_EQ(FailureAsNobody([&] {
                  const Raised refused = RaisedBy([&] { KeyListStore store(storePath()); });
                  const StoreFailure& failure = refused.failure;
                  if (refused.summary != "open: journal left" || failure.path != storePath() ||
                      failure.folder != storeFolder() ||
                      failure.sqliteCode != SQLITE_IOERR_DELETE || failure.systemError != EACCES ||
                      failure.detail != "disk I/O error")
                      return refused.summary + ", " + DescribeStoreFailure(failure);
                  return std::string();
              }),
              "");
    GiveBack();
    // Once the folder takes changes again, the store opens whole.
    EXPECT_EQ(FailureAsNobody([&] {
                  KeyListStore store(storePath());
                  return KeepProblem(store);
              }),
              "");
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A folder above the store's that another user may change lets that user swap the store's
// folder for one of their own: the store is refused before anything is read, naming the folder
// and what is wrong. Root's folders, the user's own and sticky ones (/tmp) are fine, and so is a
// link above the store, followed to the folder it names.
TEST_F(StoreFaultsTest, FoldersAboveThatOthersMayChangeAreRefused) {
    struct Case {
        const char* what;
        mode_t mode;        // of the folder above the store's
        bool givenToNobody; // the folder above belongs to another user
        std::string refusal;
    };
    const Case cases[] = {
        {"writable by all", 0777, false, "open: folder above writable by others"},
        {"writable by its group", 0775, false, "open: folder above writable by others"},
        {"writable by others only", 0757, false, "open: folder above writable by others"},
        {"writable by all, sticky", 01777, false, "no error"},
        {"writable by its group, sticky", 01770, false, "no error"},
        {"the user's own, closed to others", 0755, false, "no error"},
        {"another user's, closed to others", 0755, true, "open: owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string above = folder_ + "/data";
        ASSERT_EQ(::mkdir(above.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.mode), 0);
        if (c.givenToNobody) {
            if (::geteuid() != 0)
                continue; // only root can hand a folder to another user
            ASSERT_EQ(::chown(above.c_str(), kNobody, kNobody), 0);
        }
        const std::string path = above + "/orvandeks/store.sqlite3";
        const Raised raised = RaisedBy([&] { KeyListStore store(path); });
        EXPECT_EQ(raised.summary, c.refusal);
        if (raised.summary == "no error")
            continue;
        EXPECT_EQ(raised.failure.folder, above);
        EXPECT_EQ(raised.failure.path, path);
        if (raised.failure.kind == StoreErrorKind::WritableAbove) {
            EXPECT_EQ(raised.failure.mode, c.mode);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "a store was made";
    }

    // A link above, in a folder of the user's own, is followed.
    TearDown();
    SetUp();
    ASSERT_EQ(::mkdir((folder_ + "/real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real", (folder_ + "/link").c_str()), 0);
    EXPECT_EQ(
        RaisedBy([&] { KeyListStore store(folder_ + "/link/orvandeks/store.sqlite3"); }).summary,
        "no error");
}

// A link on the way to the store that another user owns (in a sticky folder anyone may write,
// say) lets that user point the store elsewhere at any time: at a folder of the user's own, which
// the program would make private and fill, and later away from it again. It is refused, naming
// the link, also where another link leads to it; the user's own links and root's are followed.
TEST_F(StoreFaultsTest, ALinkOnTheWayThatAnotherUserOwnsIsRefusedNamingIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a link to another user";
    const std::string shared = folder_ + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((folder_ + "/mine").c_str(), 0700), 0);
    const std::string planted = shared + "/orvandeks";
    ASSERT_EQ(::symlink((folder_ + "/mine").c_str(), planted.c_str()), 0);
    ASSERT_EQ(::symlink("shared/orvandeks", (folder_ + "/mine-link").c_str()), 0);
    ASSERT_EQ(::symlink("shared", (folder_ + "/own-link").c_str()), 0);
    const struct {
        const char* what;
        uid_t linkOwner;
        std::string path;
        std::string refusal;
    } cases[] = {
        {"the store's folder a link of another user's", kNobody, planted + "/store.sqlite3",
         "open: link on the way owned by another user"},
        {"reached through a link of the user's", kNobody, folder_ + "/mine-link/store.sqlite3",
         "open: link on the way owned by another user"},
        {"beyond a link of the user's and a .. ", kNobody,
         folder_ + "/own-link/../shared/orvandeks/store.sqlite3",
         "open: link on the way owned by another user"},
        {"the same link root's", 0, planted + "/store.sqlite3", "no error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
        std::filesystem::remove(folder_ + "/mine/store.sqlite3");
        const Raised raised = RaisedBy([&] { KeyListStore store(c.path); });
        EXPECT_EQ(raised.summary, c.refusal);
        if (raised.summary == "no error")
            continue;
        EXPECT_EQ(raised.failure.folder, planted);
        EXPECT_EQ(raised.failure.ownerUid, c.linkOwner);
        EXPECT_EQ(raised.failure.path, c.path);
        EXPECT_FALSE(std::filesystem::exists(folder_ + "/mine/store.sqlite3"))
            << "a store was made";
    }
}

// Another user swaps the store's folder under the running program for one of their own, with a
// link to the real file in it: the next write is refused as the folder moved, before SQLite
// makes its journal (which would hold the old values) in the swapped folder, and so is a read,
// before SQLite could play back a journal planted there. The store is unchanged.
TEST_F(StoreFaultsTest, AStoreFolderSwappedUnderTheProgramTakesNothing) {
    WriteKeep(storePath());
    KeyListStore store(storePath());
    ASSERT_EQ(KeepProblem(store), "");
    const auto before = Files();

    const std::string moved = folder_ + "/moved";
    ASSERT_EQ(::rename(storeFolder().c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(storeFolder().c_str(), 0700), 0);
    ASSERT_EQ(::symlink((moved + "/store.sqlite3").c_str(), storePath().c_str()), 0);
    // A journal planted beside the link would be played back into the store by a read.
    {
        std::FILE* planted = std::fopen((storePath() + "-journal").c_str(), "wb");
        ASSERT_NE(planted, nullptr);
        std::fputs("planted", planted);
        std::fclose(planted);
    }

    const Raised written = RaisedBy([&] { store.WriteKey(kKeep, 7, "planted"); });
    EXPECT_EQ(written.summary, "write k7: moved or replaced");
    EXPECT_EQ(written.failure.folder, storeFolder());
    EXPECT_EQ(RaisedBy([&] { store.ReadList(kKeep); }).summary, "read: moved or replaced");
    EXPECT_EQ(RaisedBy([&] { store.DeleteList(kKeep); }).summary,
              "delete " + kKeep + ": moved or replaced");
    EXPECT_EQ(RaisedBy([&] { store.CheckSoundness(); }).summary, "open: moved or replaced");
    // Nothing but the link and the planted journal in the swapped folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFolder()),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(std::filesystem::file_size(storePath() + "-journal"), 7u);

    // Back in its place, the folder is the one held again.
    std::filesystem::remove_all(storeFolder());
    ASSERT_EQ(::rename(moved.c_str(), storeFolder().c_str()), 0);
    EXPECT_TRUE(Files() == before) << "the store changed";
    EXPECT_EQ(KeepProblem(store), "");
}

// A store file replaced under the running program (a sync tool renaming its copy over it) is
// reported as replaced or moved, not as a file that takes no write.
TEST_F(StoreFaultsTest, AStoreFileReplacedUnderTheProgramIsReportedAsMoved) {
    WriteKeep(storePath());
    KeyListStore store(storePath());
    ASSERT_EQ(KeepProblem(store), "");
    const std::string copy = storeFolder() + "/copy.sqlite3";
    std::filesystem::copy_file(storePath(), copy);
    ASSERT_EQ(::rename(copy.c_str(), storePath().c_str()), 0);
    const Raised written = RaisedBy([&] { store.WriteKey(kKeep, 7, "after"); });
    EXPECT_EQ(written.summary, "write k7: moved or replaced");
    EXPECT_EQ(written.failure.sqliteCode, SQLITE_READONLY_DBMOVED);
    EXPECT_EQ(written.failure.folder, "");
}

// The check on a connection of its own looks at the file the store opened or at none: a file put
// in its place since is left alone (its verdict would not be the store's), and the store's own
// connection checks what it has open.
TEST_F(StoreFaultsTest, ACheckApartLooksOnlyAtTheFileTheStoreOpened) {
    WriteKeep(storePath());
    KeyListStore store(storePath(), KeyListStore::Check::Later);
    const std::string copy = storeFolder() + "/copy.sqlite3";
    WriteFile(copy, std::string(8192, 'Z'));
    ASSERT_EQ(::rename(copy.c_str(), storePath().c_str()), 0);
    bool checked = true;
    EXPECT_EQ(ErrorOf([&] { checked = store.CheckSoundnessApart(); }), "no error");
    EXPECT_FALSE(checked);
    EXPECT_EQ(ErrorOf([&] { store.CheckSoundness(); }), "no error");
}

// A statement that cannot be prepared (another program renamed a table under the running one)
// fails as the operation it belongs to, each on a store that has prepared nothing yet.
TEST_F(StoreFaultsTest, AStatementThatCannotBePreparedFailsAsItsOperation) {
    WriteKeep(storePath());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "ALTER TABLE list_values RENAME TO gone", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    struct Case {
        const char* expected;
        std::function<void(KeyListStore&)> operation;
    };
    const Case cases[] = {
        {"read: other", [](KeyListStore& store) { store.ReadList(kKeep); }},
        {"write k7: other", [](KeyListStore& store) { store.WriteKey(kKeep, 7, "x"); }},
        {"delete Keep: other", [](KeyListStore& store) { store.DeleteList(kKeep); }},
    };
    for (const Case& c : cases) {
        KeyListStore store(storePath());
        EXPECT_EQ(RaisedBy([&] { c.operation(store); }).summary, c.expected);
    }
}

} // namespace
