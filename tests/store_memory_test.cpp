// What this machine remembers of the lists, outside the store: kept in one small private file,
// read afresh at every call, written whole; a missing or damaged file reads as empty and is
// written again, never fatal; a place that is not the user's alone is refused, naming it.
#include "ListMemory.h"

#include "Cp1251.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_files;

namespace {

class MemoryTest : public StoreFolderTest {
public: // the tables of cases reach these through the fixture
    std::string root() const { return folder_; }
    std::string folder() const { return folder_ + "/state/orvandeks"; }
    std::string path() const { return folder() + "/lists-seen"; }
};

const ListId kId{7, 7, 7};

TEST_F(MemoryTest, ListsAreRememberedPrivatelyUntilForgotten) {
    const ListMemory memory(path());
    EXPECT_FALSE(memory.Find("BANK"));
    EXPECT_FALSE(std::filesystem::exists(path())) << "reading made a file";

    const RememberedList bank{ListForm::Record, kId, 12};
    const RememberedList old{ListForm::Unsealed, std::nullopt, 0};
    memory.Remember(Cp("БАНК"), bank);
    memory.Remember("OLD\n list", old);
    EXPECT_EQ(ModeOf(folder()), 0700u);
    EXPECT_EQ(ModeOf(path()), 0600u);
    EXPECT_EQ(ListMemory(path()).Find(Cp("БАНК")), bank);
    EXPECT_EQ(ListMemory(path()).Find("OLD\n list"), old);
    EXPECT_FALSE(ListMemory(path()).Find(Cp("Банк"))) << "names are kept folded by the caller";

    // The machine's id is made once and kept.
    const MachineId machine = memory.Machine();
    EXPECT_NE(machine, MachineId{});
    EXPECT_EQ(ListMemory(path()).Machine(), machine);

    memory.Remember(Cp("БАНК"), {ListForm::Record, kId, 3}); // lower, after the user agreed
    EXPECT_EQ(memory.Find(Cp("БАНК"))->Counter, 3u);
    memory.Forget(Cp("БАНК"));
    EXPECT_FALSE(memory.Find(Cp("БАНК")));
    EXPECT_EQ(memory.Find("OLD\n list"), old);
    EXPECT_EQ(memory.Machine(), machine);
    // Nothing but the file is left in the folder: the temporary file of each write is renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()),
                            std::filesystem::directory_iterator()),
              1);
}

// A file that is not what this program writes reads as empty (its put-back questions are lost,
// nothing else) and is written whole again at the next change.
TEST_F(MemoryTest, ADamagedFileReadsAsEmptyAndIsWrittenAgain) {
    const std::string good = "zvelta lists seen 1\nmachine 000102030405060708090a0b0c0d0e0f\n"
                             "list 3 12 07070700000000000000000000000000 42414e4b\n";
    const struct {
        const char* what;
        std::string text;
        bool reads;
    } cases[] = {
        {"as written", good, true},
        {"empty", "", false},
        {"another first line", "zvelta lists seen 2\n", false},
        {"cut inside a line", good.substr(0, good.size() - 3), false},
        {"form 4", "zvelta lists seen 1\nlist 4 1 - 41\n", false},
        {"a counter that is no number", "zvelta lists seen 1\nlist 3 x1 - 41\n", false},
        {"a list id too short", "zvelta lists seen 1\nlist 3 1 0707 41\n", false},
        {"a name that is no hex", "zvelta lists seen 1\nlist 3 1 - zz\n", false},
        {"one list twice", "zvelta lists seen 1\nlist 1 0 - 41\nlist 1 0 - 41\n", false},
        {"two machines", good + "machine 000102030405060708090a0b0c0d0e0f\n", false},
        {"every byte", AllBytes(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_ + "/state");
        std::filesystem::create_directories(folder());
        WriteFile(path(), c.text);
        ::chmod(path().c_str(), 0600);
        const ListMemory memory(path());
        EXPECT_EQ(memory.Find("BANK").has_value(), c.reads);
        memory.Remember("MAIL", {ListForm::SealedValues, kId, 0});
        EXPECT_EQ(ListMemory(path()).Find("MAIL"),
                  (RememberedList{ListForm::SealedValues, kId, 0}));
        EXPECT_EQ(ListMemory(path()).Find("BANK").has_value(), c.reads);
    }
}

// The memory's place is checked as the store's: a link in the place of its folder or file, or a
// folder or file of another user, is refused naming it; rights wider than the user's own are
// narrowed. A folder that cannot be made leaves the memory empty, and no write fails a flow.
TEST_F(MemoryTest, APlaceNotTheUsersAloneIsRefusedNamingIt) {
    struct Case {
        const char* what;
        std::function<void(MemoryTest&)> make;
        std::string refusal;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"the folder a link",
         [](MemoryTest& t) {
             std::filesystem::create_directories(t.root() + "/elsewhere");
             std::filesystem::create_directories(t.root() + "/state");
             std::filesystem::create_directory_symlink(t.root() + "/elsewhere", t.folder());
         },
         "remember: symbolic link"},
        {"the file a link",
         [](MemoryTest& t) {
             std::filesystem::create_directories(t.folder());
             WriteFile(t.root() + "/other", "zvelta lists seen 1\n");
             std::filesystem::create_symlink(t.root() + "/other", t.path());
         },
         "remember: symbolic link"},
        {"the file a folder", [](MemoryTest& t) { std::filesystem::create_directories(t.path()); },
         "remember: not a regular file"},
        {"the folder another user's",
         [](MemoryTest& t) {
             std::filesystem::create_directories(t.folder());
             ASSERT_EQ(::chown(t.folder().c_str(), kNobody, kNobody), 0);
         },
         "remember: owned by another user", true},
        {"the file another user's",
         [](MemoryTest& t) {
             std::filesystem::create_directories(t.folder());
             WriteFile(t.path(), "zvelta lists seen 1\n");
             ASSERT_EQ(::chown(t.path().c_str(), kNobody, kNobody), 0);
         },
         "remember: owned by another user", true},
        {"the folder and file open to all",
         [](MemoryTest& t) {
             std::filesystem::create_directories(t.folder());
             WriteFile(t.path(), "zvelta lists seen 1\n");
             ::chmod(t.folder().c_str(), 0777);
             ::chmod(t.path().c_str(), 0666);
         },
         "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        std::filesystem::remove_all(folder_ + "/state");
        std::filesystem::remove_all(folder_ + "/elsewhere");
        std::filesystem::remove(folder_ + "/other");
        c.make(*this);
        const Raised raised = RaisedBy([&] { ListMemory(path()).Remember("BANK", {}); });
        EXPECT_EQ(raised.summary, c.refusal);
        if (raised.summary != "no error") {
            EXPECT_EQ(raised.failure.path, path());
            EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere/lists-seen"));
        } else {
            EXPECT_EQ(ModeOf(folder()), 0700u);
            EXPECT_EQ(ModeOf(path()), 0600u);
        }
    }
    // Where no folder can be made (a file in the way), the memory is empty and a write does
    // nothing: the lists still open, without the put-back questions.
    std::filesystem::remove_all(folder_ + "/state");
    WriteFile(folder_ + "/state", "a file");
    const ListMemory memory(path());
    EXPECT_EQ(ErrorOf([&] { memory.Remember("BANK", {ListForm::Record, kId, 1}); }), "no error");
    EXPECT_FALSE(memory.Find("BANK"));
}

TEST(MemoryPath, FollowsXdgStateHome) {
    // The environment as it was, set back at the end.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
        ~Saved() {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    };
    const auto save = [](const char* name) {
        const char* value = std::getenv(name);
        return Saved{name, value ? std::optional<std::string>(value) : std::nullopt};
    };
    const Saved state = save("XDG_STATE_HOME"), home = save("HOME");
    ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(DefaultMemoryPath(), "/somewhere/state/orvandeks/lists-seen");
    ::setenv("XDG_STATE_HOME", "relative", 1);
    ::setenv("HOME", "/home/user", 1);
    EXPECT_EQ(DefaultMemoryPath(), "/home/user/.local/state/orvandeks/lists-seen");
}

} // namespace
