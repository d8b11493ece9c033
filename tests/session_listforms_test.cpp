// Which lists are still readable: each list's form, told by what it holds, listed from a store
// opened only to look, which makes, narrows, rolls back and writes nothing and asks no password.

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListForms.h"
#include "Password.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using store_files::FileBytes;
using store_files::ModeOf;

namespace {

class ListFormsTest : public StoreFolderTest {
protected:
    KeyListStore LookingStore() {
        return KeyListStore(storePath(), KeyListStore::Check::AtOpen,
                            KeyListStore::Access::ReadOnly);
    }
    // The summary of what a read-only open raises; empty when it opens.
    std::string LookRefusal() {
        try {
            KeyListStore store(storePath(), KeyListStore::Check::AtOpen,
                               KeyListStore::Access::ReadOnly);
        } catch (const StoreError& error) {
            return Summary(error);
        }
        return "";
    }
};

TEST(ListForms, FormIsToldByWhatTheListHolds) {
    const struct {
        const char* name;
        const char* record;
        const char* seal;
        const char* password;
        const char* lockStamp;
        const char* key1;
        StoredForm form;
    } cases[] = {
        {"a record", "r", "", "", "", "", StoredForm::Record},
        // A record is the whole list: what an earlier form left beside it does not count.
        {"a record beside a seal and a password", "r", "s", "p", "", "", StoredForm::Record},
        {"values sealed one by one", "", "s", "p", "", "k", StoredForm::SealedValues},
        {"a seal without a password", "", "s", "", "", "", StoredForm::SealedValues},
        {"3.02's password and keys", "", "", "p", "", "k", StoredForm::NotSealed},
        {"3.02's password, a lock stamp", "", "", "p", "46000", "", StoredForm::NotSealed},
        {"nothing", "", "", "", "", "", StoredForm::NoPassword},
        {"only a lock stamp", "", "", "", "46000", "", StoredForm::NoPassword},
        // Keys without a password cannot be deciphered: nothing is sealed either.
        {"keys without a password", "", "", "", "", "k", StoredForm::NoPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredList list;
        list.Record = c.record;
        list.Seal = c.seal;
        list.Password = c.password;
        list.LockStamp = c.lockStamp;
        list.Keys[1] = c.key1;
        EXPECT_EQ(FormOf(list), c.form);
    }
}

TEST_F(ListFormsTest, EachListIsNamedWithItsFormInTheStoresOrder) {
    {
        KeyListStore store(storePath());
        TKeySlots keys;
        keys[1] = Cp("секрет");
        WriteListInForm(store, Cp("Работа"), Cp("пароль"), keys, ListForm::Record);
        WriteListInForm(store, Cp("банк"), Cp("пароль"), keys, ListForm::Unsealed);
        WriteListInForm(store, Cp("Почта"), Cp("пароль"), keys, ListForm::SealedValues);
        store.ReadList(Cp("Ёлка")); // named, no password set yet
    }
    const std::string before = FileBytes(storePath());
    KeyListStore store = LookingStore();
    EXPECT_EQ(ListFormsText(store), "Ёлка\tno password\n" // Ё comes first in cp1251
                                    "банк\tnot sealed\n"
                                    "Почта\tsealed values\n"
                                    "Работа\tsealed record\n");
    EXPECT_EQ(FileBytes(storePath()), before);
}

// A name is the store's bytes, which whoever can write the file chooses: none may start a line
// of its own or end the name early.
TEST_F(ListFormsTest, NamesThatWouldBreakTheLinesAreEscaped) {
    {
        KeyListStore store(storePath());
        for (const std::string& name :
             {std::string("two\nlines"), std::string("tab\there"), std::string("back\\slash"),
              std::string("bell\x07 del\x7F"), Cp("Ключи №1")})
            store.ReadList(name);
    }
    KeyListStore store = LookingStore();
    EXPECT_EQ(ListFormsText(store), "back\\x5Cslash\tno password\n"
                                    "bell\\x07 del\\x7F\tno password\n"
                                    "tab\\x09here\tno password\n"
                                    "two\\x0Alines\tno password\n"
                                    "Ключи №1\tno password\n");
}

TEST_F(ListFormsTest, WithoutListsNothingIsListed) {
    { KeyListStore store(storePath()); }
    KeyListStore store = LookingStore();
    EXPECT_EQ(ListFormsText(store), "");
}

// An empty file is what a normal start would make a store of: looking leaves it empty.
TEST_F(ListFormsTest, AnEmptyFileHoldsNoListsAndStaysEmpty) {
    std::filesystem::create_directory(storeFolder(), folder_);
    ::chmod(storeFolder().c_str(), 0700);
    store_files::WriteFile(storePath(), "");
    ::chmod(storePath().c_str(), 0600);
    KeyListStore store = LookingStore();
    EXPECT_EQ(ListFormsText(store), "");
    EXPECT_EQ(std::filesystem::file_size(storePath()), 0u);
}

// Looking makes nothing: no folder, no file.
TEST_F(ListFormsTest, AMissingStoreIsRefusedAndNotMade) {
    EXPECT_EQ(LookRefusal(), "open: system error");
    EXPECT_FALSE(std::filesystem::exists(storeFolder()));
}

// Rights a start would narrow are left as they are: what others may still use is refused as
// open to others (with no failed narrowing to tell of), what only others could read of the
// folder is not.
TEST_F(ListFormsTest, RightsAreLookedAtNotNarrowed) {
    { KeyListStore store(storePath()); }
    const struct {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        const char* refusal;
    } cases[] = {
        {"folder readable by others", 0755, 0600, ""},
        {"file readable by others", 0700, 0644, "open: open to others"},
        {"folder writable by others", 0777, 0600, "open: open to others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(storeFolder().c_str(), c.folderMode);
        ::chmod(storePath().c_str(), c.fileMode);
        EXPECT_EQ(LookRefusal(), c.refusal);
        EXPECT_EQ(ModeOf(storeFolder()), c.folderMode);
        EXPECT_EQ(ModeOf(storePath()), c.fileMode);
    }
}

TEST_F(ListFormsTest, ADamagedStoreIsRefusedAsDamaged) {
    {
        KeyListStore store(storePath());
        for (int n = 0; n < 200; ++n)
            store.ReadList("list " + std::to_string(n));
    }
    std::string bytes = FileBytes(storePath());
    ASSERT_GT(bytes.size(), 3 * 8192u);
    bytes.replace(2 * 8192, 8192, std::string(8192, '\xA5'));
    store_files::WriteFile(storePath(), bytes);
    EXPECT_EQ(LookRefusal(), "open: damaged");
    EXPECT_EQ(FileBytes(storePath()), bytes);
}

// The journal of a write cut off by a crash is left for a start to roll back: looking neither
// plays it back nor reads the half-written file.
TEST_F(ListFormsTest, AnInterruptedWritesJournalIsLeftToAStart) {
    {
        KeyListStore store(storePath());
        WriteListInForm(store, "L", "pw", {}, ListForm::Unsealed);
    }
    ASSERT_NO_FATAL_FAILURE(store_files::LeaveInterruptedWrite(storePath()));
    const std::string journal = storePath() + "-journal";
    const std::string file = FileBytes(storePath());
    const std::string journalBytes = FileBytes(journal);
    EXPECT_EQ(LookRefusal(), "open: journal pending");
    EXPECT_EQ(FileBytes(storePath()), file);
    EXPECT_EQ(FileBytes(journal), journalBytes);
    // A start rolls it back, and the list is read as it was.
    KeyListStore store(storePath());
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(FormOf(store.ReadList("L")), StoredForm::NotSealed);
}

} // namespace
