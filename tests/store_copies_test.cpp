// Two running copies of the program share one store file: each stores keys and changes
// passwords while the other does, and nothing is lost that the last write does not replace.

#include "KeyListStore.h"
#include "ListRecord.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "reliability/StoreFiles.h"
#include "reliability/StoreModel.h"
#include "reliability/WorkerPlan.h"
#include "reliability/WorkerProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace worker_plan;

namespace {

class StoreCopiesTest : public StoreFolderTest {};

std::string InitialSharedKey(int n) {
    return "initial " + std::to_string(n);
}

// Two worker processes, 500 steps each, run at the same time: each stores keys of its own in
// one shared list (and both store one common key), stores keys of its own list and changes
// that list's password. Each copy checks while it runs that its own values read back; the
// result must be what both step lists give, in whatever order the steps met.
TEST_F(StoreCopiesTest, TwoCopiesInterleaveAThousandStepsAndLoseNothing) {
    constexpr int stepsPerCopy = 500;
    {
        KeyListStore store(storePath());
        PlainList shared{Password(0), {}};
        for (int n = 1; n <= KeyCount; ++n)
            shared.Keys[n] = InitialSharedKey(n);
        StorePlainList(store, SharedList(), shared);
        for (int copy = 0; copy < 2; ++copy) {
            PlainList own{Password(0), {}};
            for (int n = 1; n <= KeyCount; ++n)
                own.Keys[n] = PlainKey(n, copy);
            StorePlainList(store, OwnList(copy), own);
        }
    }
    {
        WorkerProcess first({"peer", storePath(), "0", std::to_string(stepsPerCopy)});
        WorkerProcess second({"peer", storePath(), "1", std::to_string(stepsPerCopy)});
        ASSERT_TRUE(first.AwaitTick());
        ASSERT_TRUE(second.AwaitTick());
        first.Go();
        second.Go();
        EXPECT_EQ(WorkerProcess::Describe(first.Wait()), "exited 0");
        EXPECT_EQ(WorkerProcess::Describe(second.Wait()), "exited 0");
    }

    // What each copy's steps leave, replayed here.
    PlainList expectedOwn[2];
    TKeySlots expectedShared;
    std::string lastCommon[2];
    for (int n = 1; n <= KeyCount; ++n)
        expectedShared[n] = InitialSharedKey(n);
    for (int copy = 0; copy < 2; ++copy) {
        expectedOwn[copy].Password = Password(0);
        for (int n = 1; n <= KeyCount; ++n)
            expectedOwn[copy].Keys[n] = PlainKey(n, copy);
        for (const PeerStep& step : PeerSteps(copy, stepsPerCopy)) {
            if (step.kind == PeerStep::SharedKey && step.number == CommonKey)
                lastCommon[copy] = step.text;
            else if (step.kind == PeerStep::SharedKey)
                expectedShared[step.number] = step.text;
            else if (step.kind == PeerStep::OwnKey)
                expectedOwn[copy].Keys[step.number] = step.text;
            else
                expectedOwn[copy].Password = step.text;
        }
        ASSERT_FALSE(lastCommon[copy].empty());
    }

    KeyListStore store(storePath());
    std::vector<std::string> names = {SharedList(), OwnList(0), OwnList(1)};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return cp1251::Upper(a) < cp1251::Upper(b);
    });
    EXPECT_EQ(store.ListNames(), names);
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE("copy " + std::to_string(copy));
        const auto own = ReadPlainList(store, OwnList(copy), expectedOwn[copy].Password);
        ASSERT_TRUE(own.has_value()) << "the last password does not open the list";
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(own->Keys[n], expectedOwn[copy].Keys[n]) << "key " << n;
    }
    const auto shared = ReadPlainList(store, SharedList(), Password(0));
    ASSERT_TRUE(shared.has_value());
    for (int n = 1; n < CommonKey; ++n)
        EXPECT_EQ(shared->Keys[n], expectedShared[n]) << "key " << n;
    EXPECT_THAT(shared->Keys[CommonKey], ::testing::AnyOf(lastCommon[0], lastCommon[1]));
}

// Copies that start at the same moment on a store that does not exist yet all open it: none
// takes the store another is creating for a foreign or damaged file. The race is narrow; the
// nightly mode (ZVELTA_NIGHTLY=1) runs ten times the rounds.
TEST_F(StoreCopiesTest, CopiesStartingTogetherOnANewStoreAllOpenIt) {
    const int rounds = Nightly() ? 300 : 30;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove_all(folder_ + "/orvandeks");
        std::vector<std::unique_ptr<WorkerProcess>> copies;
        for (int i = 0; i < 4; ++i) {
            copies.push_back(
                std::make_unique<WorkerProcess>(std::vector<std::string>{"open", storePath()}));
            ASSERT_TRUE(copies.back()->AwaitTick());
        }
        for (auto& copy : copies)
            copy->Go();
        for (auto& copy : copies)
            EXPECT_EQ(WorkerProcess::Describe(copy->Wait()), "exited 0");
        KeyListStore store(storePath());
        EXPECT_THAT(store.ListNames(), ::testing::ElementsAre("x"));
    }
}

// Two store objects on one file, a thousand random operations through either: every read
// through one sees the last write through the other.
TEST_F(StoreCopiesTest, TwoStoresOnOneFileFollowTheLastWrite) {
    std::mt19937 random(1251);
    std::vector<std::uint8_t> bytes(400000);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    store_model::StoreModel model(storePath(), 2);
    store_model::ByteSource source(bytes.data(), bytes.size());
    for (int step = 0; step < 1000 && !source.Empty(); ++step)
        ASSERT_EQ(model.Step(source), "") << "step " << step;
}

// A running copy's view of the list "Alpha": the password it verified (or set) and the cipher
// values that come with it. What it writes goes through its own store object.
class OpenCopy {
public:
    OpenCopy(const std::string& path, const std::string& password)
        : store(path), session_(SessionOn(store, "Alpha", password).value()) {}

    void StoreKey(int number, const std::string& plain) {
        worker_plan::StoreKey(store, session_, number, plain);
    }
    void ChangePassword(const std::string& newPassword) {
        const SessionList written = ChangeListPassword(
            store, "Alpha", {{session_.Password, session_.CipherParams, {}}, session_.Record},
            newPassword, {});
        session_.Password = newPassword;
        session_.CipherParams = written.List.Params;
        session_.Record = written.Record;
    }
    const HeldRecord& Held() const { return session_.Record; }

    KeyListStore store;

private:
    TSessionState session_;
};

class StoreCopiesOnOneListTest : public StoreFolderTest {
public: // the tables of cases reach these through the fixture
    using StoreFolderTest::storePath;

protected:
    static std::string OriginalKey(int n) {
        char text[16];
        std::snprintf(text, sizeof text, "orig-key-%02d", n);
        return text;
    }

    void SetUp() override {
        StoreFolderTest::SetUp();
        KeyListStore seeding(storePath());
        PlainList alpha{"first-pw", {}};
        for (int n = 1; n <= KeyCount; ++n)
            alpha.Keys[n] = OriginalKey(n);
        StorePlainList(seeding, "Alpha", alpha);
    }

    // The list deciphered under password, or a failure when that is not the list's password.
    PlainList ReadAlpha(const std::string& password) {
        KeyListStore reader(storePath());
        const auto list = ReadPlainList(reader, "Alpha", password);
        EXPECT_TRUE(list.has_value()) << "the list's password is not " << password;
        return list.value_or(PlainList{});
    }

    // Every key as seeded except the ones given.
    void ExpectKeys(const PlainList& list, const std::map<int, std::string>& changed) {
        for (int n = 1; n <= KeyCount; ++n) {
            const auto at = changed.find(n);
            EXPECT_EQ(list.Keys[n], at == changed.end() ? OriginalKey(n) : at->second)
                << "key " << n;
        }
    }
};

// A copy that holds the list under a password another copy has since changed can neither
// store a key nor change the password: it would encipher under values the list no longer has.
// One that reads the list after the change works under the new password, every key intact.
TEST_F(StoreCopiesOnOneListTest, ACopyBehindAPasswordChangeWritesNothing) {
    OpenCopy a(storePath(), "first-pw"), b(storePath(), "first-pw");
    a.ChangePassword("second-pw");

    EXPECT_THROW(b.StoreKey(7, "from-B-7"), StaleListError);
    EXPECT_THROW(b.ChangePassword("third-pw"), StaleListError);
    ExpectKeys(ReadAlpha("second-pw"), {});

    // The same copy, once it has read the list again under the password now in force.
    OpenCopy reopened(storePath(), "second-pw");
    reopened.ChangePassword("third-pw");
    reopened.StoreKey(9, "from-B-9");
    ExpectKeys(ReadAlpha("third-pw"), {{9, "from-B-9"}});
}

// A password change keeps a key that another copy stored after this copy read the list.
TEST_F(StoreCopiesOnOneListTest, APasswordChangeCarriesOverAnotherCopysKey) {
    OpenCopy a(storePath(), "first-pw"), b(storePath(), "first-pw");
    b.StoreKey(8, "from-B-8");
    a.ChangePassword("second-pw");
    ExpectKeys(ReadAlpha("second-pw"), {{8, "from-B-8"}});
    // The changed list goes on taking writes from the copy that changed it.
    a.StoreKey(1, "from-A-1");
    ExpectKeys(ReadAlpha("second-pw"), {{1, "from-A-1"}, {8, "from-B-8"}});
}

// Without a password change both copies store keys; for one key the last write wins.
TEST_F(StoreCopiesOnOneListTest, KeysStoredByBothCopiesFollowTheLastWrite) {
    OpenCopy a(storePath(), "first-pw"), b(storePath(), "first-pw");
    a.StoreKey(3, "from-A-3");
    b.StoreKey(4, "from-B-4");
    b.StoreKey(3, "from-B-3");
    a.StoreKey(4, "from-A-4");
    ExpectKeys(ReadAlpha("first-pw"), {{3, "from-B-3"}, {4, "from-A-4"}});
}

// A write reads the stored record in its own transaction and goes on from it when it is the one
// this copy holds or a later write of the same header (another copy's keys kept); anything else
// is refused with nothing written: a record under another header (a password change elsewhere),
// one older than the one this copy holds (put back under the running copy) as a change by another
// copy, one of the same header that does not open as damage of the list.
TEST_F(StoreCopiesOnOneListTest, AWriteGoesOnOnlyFromTheRecordItFollows) {
    struct Case {
        const char* what;
        // What happens to the list between this copy's opening and its write; gets the record
        // this copy held before its own first write.
        std::function<void(StoreCopiesOnOneListTest&, const std::string& earlier)> meanwhile;
        std::string raised;
        std::map<int, std::string> keys; // the list after the write, when it is written
    };
    const auto setRecord = [](StoreCopiesOnOneListTest& t, const std::string& record) {
        store_files::RawDatabase(t.storePath())
            .Exec("UPDATE list_values SET data = X'" + Hex(record) + "' WHERE name = 'RECORD'");
    };
    const Case cases[] = {
        {"nothing",
         [](StoreCopiesOnOneListTest&, const std::string&) {},
         "no error",
         {{2, "from-A-2"}, {3, "from-A-3"}}},
        {"another copy stored a key",
         [](StoreCopiesOnOneListTest& t, const std::string&) {
             OpenCopy(t.storePath(), "first-pw").StoreKey(9, "from-B-9");
         },
         "no error",
         {{2, "from-A-2"}, {3, "from-A-3"}, {9, "from-B-9"}}},
        {"another copy changed the password to the same one",
         [](StoreCopiesOnOneListTest& t, const std::string&) {
             OpenCopy(t.storePath(), "first-pw").ChangePassword("first-pw");
         },
         "write k3: stale list Alpha",
         {}},
        {"the record this copy read put back",
         [=](StoreCopiesOnOneListTest& t, const std::string& earlier) { setRecord(t, earlier); },
         "write k3: stale list Alpha",
         {}},
        {"a bit of the record changed",
         [=](StoreCopiesOnOneListTest& t, const std::string&) {
             std::string record =
                 store_files::RawDatabase(t.storePath()).Column("SELECT data FROM list_values")[0];
             record[RecordPrefixBytes + 3] = static_cast<char>(record[RecordPrefixBytes + 3] ^ 1);
             setRecord(t, record);
         },
         "write record: list damaged",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        OpenCopy a(storePath(), "first-pw");
        const std::string earlier = a.Held().Bytes;
        a.StoreKey(2, "from-A-2");
        c.meanwhile(*this, earlier);
        const std::string before = store_files::FileBytes(storePath());
        EXPECT_EQ(ErrorOf([&] { a.StoreKey(3, "from-A-3"); }), c.raised);
        if (c.raised == "no error") {
            ExpectKeys(ReadAlpha("first-pw"), c.keys);
        } else {
            EXPECT_TRUE(store_files::FileBytes(storePath()) == before) << "the store changed";
        }
    }
}

// A list another copy deleted is no longer the one this copy opened: whatever this copy does
// next is refused as a deletion, naming the list, or (clearing its lock stamp at the close)
// does nothing; no list is made anew in its place.
TEST_F(StoreCopiesOnOneListTest, AListDeletedByAnotherCopyStaysDeleted) {
    struct Case {
        const char* what;
        std::function<void(OpenCopy&)> act;
        std::string raised;
    };
    const Case cases[] = {
        {"storing a key", [](OpenCopy& b) { b.StoreKey(7, "from-B-7"); },
         "write k7: list deleted Alpha"},
        {"changing the password", [](OpenCopy& b) { b.ChangePassword("third-pw"); },
         "write pass: list deleted Alpha"},
        {"reading it again for the password check",
         [](OpenCopy& b) { b.store.ReadExistingList("Alpha"); }, "read: list deleted Alpha"},
        {"clearing its lock stamp at the close",
         [](OpenCopy& b) { b.store.ClearLockStamp("Alpha"); }, "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        OpenCopy a(storePath(), "first-pw"), b(storePath(), "first-pw");
        a.store.DeleteList("Alpha");
        const Raised raised = RaisedBy([&] { c.act(b); });
        EXPECT_EQ(raised.summary, c.raised);
        if (raised.summary != "no error") {
            EXPECT_EQ(raised.failure.path, storePath());
        }
        EXPECT_TRUE(b.store.ListNames().empty());
    }
}

// The list as it was read stays readable while it exists.
TEST_F(StoreCopiesOnOneListTest, AnExistingListReadsAsStored) {
    KeyListStore reader(storePath());
    const StoredList existing = reader.ReadExistingList("alpha");
    const StoredList read = reader.ReadList("Alpha");
    EXPECT_EQ(existing.Password, read.Password);
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(existing.Keys[n], read.Keys[n]) << "key " << n;
}

// The refusal names the list, the value refused and the store.
TEST_F(StoreCopiesOnOneListTest, TheRefusalNamesTheList) {
    OpenCopy a(storePath(), "first-pw"), b(storePath(), "first-pw");
    a.ChangePassword("second-pw");
    const Raised stale = RaisedBy([&] { b.StoreKey(7, "from-B-7"); });
    EXPECT_EQ(stale.summary, "write k7: stale list Alpha");
    EXPECT_EQ(stale.failure.path, storePath());
    EXPECT_EQ(ErrorOf([&] { b.ChangePassword("third-pw"); }), "write pass: stale list Alpha");
}

} // namespace
