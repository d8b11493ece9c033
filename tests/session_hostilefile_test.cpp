// What someone who can write the store file, but does not know the password, can do to a list.
// A record put back whole from an older copy opens only after the user is asked; one moved to
// another name, changed in any part, cut short or asking for unbounded work is damage of the list,
// reported naming it, with no attempt counted, nothing written and no key shown; so are the
// broken forms of the earlier sealed lists. Memory that cannot be had is told, not aborted on.
#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListRecord.h"
#include "ListSeal.h"
#include "LittleEndian.h"
#include "Password.h"
#include "StoreErrorSummary.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sodium.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using store_files::FileBytes;
using store_files::RawDatabase;

namespace {

const std::string kPassword = Cp("Пароль1");
const std::string kList = Cp("Банк");
const std::string kOther = Cp("Почта");

class HostileFileTest : public StoreFolderTest {
public: // the tables of cases reach the helpers through the fixture
    void SetUp() override {
        StoreFolderTest::SetUp();
        // Counts the derivations: a damaged header must not reach one.
        context_.Derive = [this](std::string_view password, const KeyDerivation& derivation) {
            ++derivations_;
            return DeriveKey(password, derivation);
        };
        context_.Memory.emplace(folder_ + "/state/orvandeks/lists-seen");
        context_.Now = 1700000000;
    }

    // The list as the program makes it and a user opened it: a first password, then keys.
    void MakeList(const std::string& name, const std::string& firstKey) {
        KeyListStore store(storePath());
        store.ReadList(name);
        const SessionList made = ChangeListPassword(store, name, {}, kPassword, context_);
        TSessionState session;
        session.CipherParams = made.List.Params;
        session.Record = made.Record;
        session.Record = WriteListKey(store, name, session, 1, firstKey, context_);
    }
    // Key 1 written once more, as the user's next session would.
    void WriteAgain(const std::string& name, const std::string& key) {
        KeyListStore store(storePath());
        TSessionState session;
        const auto opened = OpenStoredList(store, name, kPassword, context_, {});
        ASSERT_TRUE(opened.List);
        session.CipherParams = opened.List->List.Params;
        session.Record = opened.List->Record;
        WriteListKey(store, name, session, 1, key, context_);
    }

    std::string Value(const std::string& list, const char* value) {
        const auto rows =
            RawDatabase(storePath())
                .Column("SELECT data FROM list_values WHERE name = '" + std::string(value) +
                        "' AND list_id = (SELECT id FROM lists WHERE fold = X'" +
                        Hex(cp1251::Upper(list)) + "')");
        return rows.empty() ? std::string() : rows[0];
    }
    void SetValue(const std::string& list, const char* value, std::string_view data) {
        RawDatabase raw(storePath());
        const std::string id =
            "(SELECT id FROM lists WHERE fold = X'" + Hex(cp1251::Upper(list)) + "')";
        raw.Exec("DELETE FROM list_values WHERE name = '" + std::string(value) +
                 "' AND list_id = " + id);
        raw.Exec("INSERT INTO list_values(list_id, name, data) VALUES(" + id + ", '" + value +
                 "', X'" + Hex(data) + "')");
    }
    void DropValue(const std::string& list, const char* value) {
        RawDatabase(storePath())
            .Exec("DELETE FROM list_values WHERE name = '" + std::string(value) +
                  "' AND list_id = (SELECT id FROM lists WHERE fold = X'" +
                  Hex(cp1251::Upper(list)) + "')");
    }

    SessionContext context_;
    int derivations_ = 0;
};

// What opening a list with its right password gave.
struct Opening {
    std::string outcome; // "opened", "wrong password", "declined", or the error's summary
    std::string key1;
    std::vector<PutBack> asked;
};

// The cases of a hostile writer, each on a fresh store holding "Банк" and "Почта" under one
// password, "Банк" opened and written twice on this machine.
TEST_F(HostileFileTest, AWriterOfTheFileCannotMixCutOrHangAList) {
    struct Case {
        const char* what;
        std::function<void(HostileFileTest&, const std::string& oldRecord)> damage;
        std::string outcome;
        std::string key1 = "";
        std::vector<PutBack> asked = {};
        bool answer = false; // the user's answer to a question
        bool derives = true; // a derivation is tried at all
        bool writes = false; // the file changes
    };
    const auto put = [](std::size_t at, std::uint64_t value) {
        return [at, value](HostileFileTest& t, const std::string&) {
            std::string record = t.Value(kList, "RECORD");
            std::string bytes;
            PutLittleEndian(bytes, value);
            record.replace(at, 8, bytes);
            t.SetValue(kList, "RECORD", record);
        };
    };
    // The record deleted and the list's values of 3.02 put back in its place.
    const auto putBack302 = [](HostileFileTest& t, const std::string&) {
        t.DropValue(kList, "RECORD");
        TKeySlots keys;
        keys[1] = "from 3.02";
        const CipheredList old = CipheredListOf(kPassword, keys);
        t.SetValue(kList, "PASS", old.Password);
        t.SetValue(kList, "K1", old.Keys[1]);
    };
    const Case cases[] = {
        {"nothing done", [](HostileFileTest&, const std::string&) {}, "opened", "second"},
        {"the record put back whole from an older copy, declined",
         [](HostileFileTest& t, const std::string& old) { t.SetValue(kList, "RECORD", old); },
         "declined",
         "",
         {PutBack::OlderRecord}},
        {"the record put back whole from an older copy, agreed",
         [](HostileFileTest& t, const std::string& old) { t.SetValue(kList, "RECORD", old); },
         "opened",
         "first",
         {PutBack::OlderRecord},
         true},
        {"the older record with the current counter",
         [](HostileFileTest& t, const std::string& old) {
             std::string record = old;
             record.replace(RecordHeaderBytes, RecordCounterBytes,
                            t.Value(kList, "RECORD").substr(RecordHeaderBytes, RecordCounterBytes));
             t.SetValue(kList, "RECORD", record);
         },
         "read: list damaged"},
        {"the record of another list copied over it",
         [](HostileFileTest& t, const std::string&) {
             t.SetValue(kList, "RECORD", t.Value(kOther, "RECORD"));
         },
         "read: list damaged"},
        {"the two lists' names swapped",
         [](HostileFileTest& t, const std::string&) {
             const std::string mine = t.Value(kList, "RECORD");
             t.SetValue(kList, "RECORD", t.Value(kOther, "RECORD"));
             t.SetValue(kOther, "RECORD", mine);
         },
         "read: list damaged"},
        {"the record deleted, the list's values of 3.02 put back, declined",
         putBack302,
         "declined",
         "",
         {PutBack::OlderForm},
         false,
         false,
         true},
        {"the record deleted, the list's values of 3.02 put back, agreed",
         putBack302,
         "opened",
         "from 3.02",
         {PutBack::OlderForm},
         true,
         true,
         true},
        {"opslimit 2^32-1", put(2, 0xFFFFFFFFull), "read: list damaged", "", {}, false, false},
        {"memlimit 1 GiB", put(10, 1ull << 30), "read: list damaged", "", {}, false, false},
        {"the record cut short",
         [](HostileFileTest& t, const std::string&) {
             const std::string record = t.Value(kList, "RECORD");
             t.SetValue(kList, "RECORD", record.substr(0, record.size() - 1));
         },
         "read: list damaged",
         "",
         {},
         false,
         false},
        {"the header deleted",
         [](HostileFileTest& t, const std::string&) {
             t.SetValue(kList, "RECORD", t.Value(kList, "RECORD").substr(RecordHeaderBytes));
         },
         "read: list damaged",
         "",
         {},
         false,
         false},
        {"the key check changed",
         [](HostileFileTest& t, const std::string&) {
             std::string record = t.Value(kList, "RECORD");
             record[RecordCheckedBytes] = static_cast<char>(record[RecordCheckedBytes] ^ 1);
             t.SetValue(kList, "RECORD", record);
         },
         "read: list damaged"},
        {"a bit of the sealed content changed",
         [](HostileFileTest& t, const std::string&) {
             std::string record = t.Value(kList, "RECORD");
             record[RecordPrefixBytes + 5] = static_cast<char>(record[RecordPrefixBytes + 5] ^ 1);
             t.SetValue(kList, "RECORD", record);
         },
         "read: list damaged"},
        {"the salt changed (no password opens it)",
         [](HostileFileTest& t, const std::string&) {
             std::string record = t.Value(kList, "RECORD");
             record[20] = static_cast<char>(record[20] ^ 1);
             t.SetValue(kList, "RECORD", record);
         },
         "wrong password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        MakeList(kList, "first");
        MakeList(kOther, "other's");
        const std::string oldRecord = Value(kList, "RECORD");
        WriteAgain(kList, "second");
        c.damage(*this, oldRecord);
        const std::string before = FileBytes(storePath());
        derivations_ = 0;

        Opening opening;
        try {
            KeyListStore store(storePath());
            const OpenOutcome opened =
                OpenStoredList(store, kList, kPassword, context_, [&](PutBack putBack) {
                    opening.asked.push_back(putBack);
                    return c.answer;
                });
            opening.outcome = opened.Result == OpenOutcome::Result::Opened     ? "opened"
                              : opened.Result == OpenOutcome::Result::Declined ? "declined"
                                                                               : "wrong password";
            if (opened.List)
                opening.key1 = opened.List->List.Keys[1];
        } catch (const StoreError& error) {
            opening.outcome = Summary(error);
            EXPECT_EQ(error.Failure().listName, kList);
        }
        EXPECT_EQ(opening.outcome, c.outcome);
        EXPECT_EQ(opening.key1, c.key1);
        EXPECT_EQ(opening.asked, c.asked);
        EXPECT_EQ(derivations_ > 0, c.derives);
        EXPECT_EQ(FileBytes(storePath()) != before, c.writes && c.answer);
    }
}

// The earlier sealed form broken by a writer of the file: a "pass" cut short, the seal deleted
// (its sealed values left as if of 3.02), "pass" deleted beside the seal and the sealed keys, or
// changed, is damage of the list; never a wrong password, and never a list without a password
// whose path would offer to delete it or seal the sealed bytes as keys.
TEST_F(HostileFileTest, TheEarlierSealedFormBrokenIsDamageNotAWrongPassword) {
    const struct {
        const char* what;
        std::function<void(HostileFileTest&)> damage;
        std::string outcome;
    } cases[] = {
        {"nothing done", [](HostileFileTest&) {}, "opened"},
        {"pass cut short",
         [](HostileFileTest& t) {
             t.SetValue(kList, "PASS", t.Value(kList, "PASS").substr(0, 40));
         },
         "read: list damaged"},
        {"the seal deleted", [](HostileFileTest& t) { t.DropValue(kList, "SEAL"); },
         "read: list damaged"},
        {"pass deleted", [](HostileFileTest& t) { t.DropValue(kList, "PASS"); },
         "read: list damaged"},
        {"a bit of pass changed",
         [](HostileFileTest& t) {
             std::string pass = t.Value(kList, "PASS");
             pass[50] = static_cast<char>(pass[50] ^ 1);
             t.SetValue(kList, "PASS", pass);
         },
         "read: list damaged"},
        {"pass of another list",
         [](HostileFileTest& t) { t.SetValue(kList, "PASS", t.Value(kOther, "PASS")); },
         "read: list damaged"},
        {"the seal asking for 1 GiB",
         [](HostileFileTest& t) {
             std::string seal = t.Value(kList, "SEAL");
             std::string bytes;
             PutLittleEndian(bytes, 1ull << 30);
             seal.replace(10, 8, bytes);
             t.SetValue(kList, "SEAL", seal);
         },
         "read: list damaged"},
        {"a key moved from another slot",
         [](HostileFileTest& t) { t.SetValue(kList, "K7", t.Value(kList, "K8")); },
         "read: list damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        {
            KeyListStore store(storePath());
            TKeySlots keys;
            keys[1] = "first";
            WriteListInForm(store, kList, kPassword, keys, ListForm::SealedValues);
            WriteListInForm(store, kOther, kPassword, keys, ListForm::SealedValues);
        }
        c.damage(*this);
        const std::string before = FileBytes(storePath());
        KeyListStore store(storePath());
        EXPECT_EQ(ListAccessOf(store.ReadList(kList)), ListAccess::PasswordSet);
        const std::string outcome = ErrorOf([&] {
            if (!OpenStoredList(store, kList, kPassword, context_, {}).List)
                throw StoreError({.kind = StoreErrorKind::Other, .detail = "wrong password"});
        });
        EXPECT_EQ(outcome, c.outcome == "opened" ? "no error" : c.outcome);
        if (c.outcome != "opened") {
            EXPECT_TRUE(FileBytes(storePath()) == before) << "the store changed";
        }
    }
}

// A record (or a sealed "pass") that opens under the typed password must also hold that very
// password, enciphered under itself: one that holds another is damage, never opened. Only the
// password's own key can make such a record: it stands for a fault of a writer of this program.
TEST_F(HostileFileTest, TheListMustHoldThePasswordItOpensUnder) {
    const std::string other = Cp("другой");
    const std::string otherPass = EncryptWith(DerivedCipherParams(other), other);
    for (const ListForm form : {ListForm::Record, ListForm::SealedValues}) {
        SCOPED_TRACE(static_cast<int>(form));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        TKeySlots keys;
        keys[1] = "first";
        {
            KeyListStore store(storePath());
            WriteListInForm(store, kList, kPassword, keys, form);
        }
        if (form == ListForm::Record) {
            const std::string record = Value(kList, "RECORD");
            const RecordHeader header = ReadRecordParts(record)->Header;
            const auto keysOf =
                RecordKeys::FromMaster(DeriveKey(kPassword, DerivationOf(header)).value()).value();
            RecordContent content = keysOf.Open(record, cp1251::Upper(kList)).value();
            content.Password.Value = otherPass;
            SetValue(kList, "RECORD", keysOf.Seal(header, 1, cp1251::Upper(kList), content));
        } else {
            const SealHeader header = DecodeSealHeader(Value(kList, "SEAL")).value();
            const ListSeal seal(header, DeriveKey(kPassword, DerivationOf(header)).value());
            SetValue(kList, "PASS", seal.Seal("pass", otherPass));
        }
        KeyListStore store(storePath());
        const Raised raised =
            RaisedBy([&] { OpenStoredList(store, kList, kPassword, context_, {}); });
        EXPECT_EQ(raised.summary, "read: list damaged");
        EXPECT_EQ(raised.failure.valueName, form == ListForm::Record ? "record" : "pass");
    }
}

// A derivation that cannot get its memory (here under an address-space limit) is its own
// failure: no attempt counted, nothing written, and the list left in its earlier form.
TEST_F(HostileFileTest, ADerivationWithoutItsMemoryIsToldNotAborted) {
    const SealParams fast = NewSealParams();
    SetNewSealParams(StandardSealParams); // 64 MiB a derivation
    {
        KeyListStore store(storePath());
        TKeySlots keys;
        keys[1] = "first";
        WriteListInForm(store, kList, kPassword, keys, ListForm::SealedValues);
    }
    SetNewSealParams(fast);
    const std::string before = FileBytes(storePath());
    const std::string failure = store_files::FailureInChild([&] {
        KeyListStore store(storePath());
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        // What the process holds now and 32 MiB more: less than a derivation takes.
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long sizeKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                sizeKb = std::stoull(line.substr(7));
        limit.rlim_cur = (sizeKb + 32 * 1024) * 1024;
        ::setrlimit(RLIMIT_AS, &limit);
        std::string seen = ErrorOf([&] { OpenStoredList(store, kList, kPassword, {}, {}); });
        if (seen != "read: no memory for the derivation")
            return "opening: " + seen;
        seen = ErrorOf([&] {
            const auto master = DeriveKey(kPassword, {StandardSealParams, {}});
            if (!master)
                throw StoreError({.kind = StoreErrorKind::NoMemory});
        });
        return seen == "read: no memory for the derivation" ? "" : "deriving: " + seen;
    });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(FileBytes(storePath()) == before) << "the store changed";
}

} // namespace
