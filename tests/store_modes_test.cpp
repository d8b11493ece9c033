// Only the owner may see the store: the file stays 0600 and its folder 0700 through every
// operation, whatever the umask, also when they were wider before the store was opened; the
// journal, which holds the values a write replaces, is 0600 while it exists, and no journal or
// other file is left beside the store.

#include "KeyListStore.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using store_files::ModeOf;

namespace {

// The modes of the journal at each commit of any connection this process opens.
std::string g_journal;
std::vector<mode_t> g_journalModes;
int RecordJournalMode(void*) {
    struct stat info {};
    if (::stat(g_journal.c_str(), &info) == 0)
        g_journalModes.push_back(info.st_mode & 07777);
    return 0; // commit
}
int HookCommits(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, RecordJournalMode, nullptr);
    return SQLITE_OK;
}

TEST(StoreModes, FileAndFolderStayPrivateThroughEveryOperation) {
    char pattern[] = "/tmp/zvelta-modes-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/orvandeks";
    const std::string path = folder + "/store.sqlite3";
    { KeyListStore create(path); }
    ::chmod(folder.c_str(), 0777);
    ::chmod(path.c_str(), 0666);

    g_journal = path + "-journal";
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookCommits));
    const mode_t oldMask = ::umask(0);
    {
        KeyListStore store(path);
        const std::pair<const char*, std::function<void()>> operations[] = {
            {"ListNames", [&] { store.ListNames(); }},
            {"ReadList", [&] { store.ReadList("L"); }},
            {"ReadAccessValues", [&] { store.ReadAccessValues("M"); }},
            {"WriteLockStamp", [&] { store.WriteLockStamp("L", "46000"); }},
            {"ClearLockStamp", [&] { store.ClearLockStamp("L"); }},
            {"WriteKey", [&] { store.WriteKey("L", 7, "seven"); }},
            {"WriteAllValues", [&] { store.WriteAllValues("L", "pw", TKeySlots{}); }},
            {"DeleteList", [&] { store.DeleteList("M"); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            g_journalModes.clear();
            operation();
            for (const mode_t mode : g_journalModes)
                EXPECT_EQ(mode, 0600u) << "the journal";
            EXPECT_EQ(ModeOf(folder), 0700u);
            EXPECT_EQ(ModeOf(path), 0600u);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
    ::umask(oldMask);
    sqlite3_reset_auto_extension();
    EXPECT_FALSE(g_journalModes.empty()) << "no journal was seen";
    std::filesystem::remove_all(pattern);
}

// A umask that takes rights from the owner (as a hardened account may set) makes no folder or
// file the owner cannot use: a new store is made and written. Run as an ordinary user, since
// root enters any folder.
TEST(StoreModes, NewStoreIsUsableWhateverTheUmask) {
    char pattern[] = "/tmp/zvelta-modes-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(base.c_str(), store_files::kNobody, store_files::kNobody), 0);
    }
    EXPECT_EQ(store_files::FailureAsNobody([&]() -> std::string {
                  ::umask(0277);
                  const std::string folder = base + "/share/orvandeks";
                  KeyListStore store(folder + "/store.sqlite3");
                  store.WriteKey("L", 1, "one");
                  if (store.ReadList("L").Keys[1] != "one")
                      return "the key did not read back";
                  struct stat info {};
                  for (const std::string& made : {base + "/share", folder})
                      if (::stat(made.c_str(), &info) != 0 || (info.st_mode & 07777) != 0700)
                          return made + " is not 0700";
                  if (::stat((folder + "/store.sqlite3").c_str(), &info) != 0 ||
                      (info.st_mode & 07777) != 0600)
                      return "the file is not 0600";
                  return "";
              }),
              "");
    std::filesystem::remove_all(base);
}

} // namespace
