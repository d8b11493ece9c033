// A program killed at any moment of a password change or of storing a key leaves its list as
// it was before or as it is after, never in between: a worker process loops over the write and
// is killed with SIGKILL at random moments; after every kill the list is read as the next start
// reads it; also while a list of an earlier form is being rewritten as a record at its opening.
// ZVELTA_NIGHTLY=1 raises the number of kills from a few dozen to several hundred.

#include "KeyListStore.h"
#include "StoreTestFolder.h"
#include "reliability/StoreFiles.h"
#include "reliability/WorkerPlan.h"
#include "reliability/WorkerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace worker_plan;
using store_files::ModeOf;
using store_files::RawDatabase;

namespace {

int KillsPerScenario() {
    return Nightly() ? 250 : 40;
}

class StoreCrashTest : public StoreFolderTest {
protected:
    // What a kill left: the list as the next start reads it, or what is wrong with it.
    struct Survivor {
        bool written = false; // false: the list was never written (a new store killed early)
        int password = -1;    // which of the two passwords
        bool record = false;  // stored as a record (or in an earlier form)
        int variants[KeyCount + 1] = {};
    };
    std::string Inspect(Survivor& out) {
        KeyListStore store(storePath()); // also rolls back what the kill left half done
        const StoredList stored = store.ReadList(list_);
        if (ModeOf(storePath()) != 0600)
            return "the store file is no longer 0600";
        // One form whole: a record alone, or an earlier form without a record beside it.
        out.record = !stored.Record.empty();
        if (out.record) {
            if (!stored.Password.empty() || !stored.Seal.empty())
                return "a record beside the values of an earlier form";
            for (int n = 1; n <= KeyCount; ++n)
                if (!stored.Keys[n].empty())
                    return "a record beside a key of an earlier form";
            if (RawDatabase(storePath()).Column("PRAGMA user_version") !=
                std::vector<std::string>{"3"})
                return "a record in a store not marked as holding one";
        }
        if (stored.Password.empty() && stored.Record.empty()) {
            for (int n = 1; n <= KeyCount; ++n)
                if (!stored.Keys[n].empty())
                    return "keys without a password";
            return "";
        }
        std::optional<PlainList> opened;
        try {
            const auto password = PasswordOf(store, list_);
            if (!password)
                return "the password is neither the old nor the new one";
            out.password = *password;
            opened = ReadPlainList(store, list_, Password(*password));
        } catch (const StoreError& error) {
            return std::string("a value does not open: ") + error.what();
        }
        out.written = true;
        for (int n = 1; n <= KeyCount; ++n) {
            const auto variant = VariantOf(n, opened->Keys[n]);
            if (!variant)
                return "key " + std::to_string(n) + " does not decipher to its plain text";
            out.variants[n] = *variant;
        }
        if (RawDatabase(storePath()).Column("PRAGMA integrity_check") !=
            std::vector<std::string>{"ok"})
            return "the database is damaged";
        return "";
    }

    // Starts the worker in mode over and over, kills it at a random moment and inspects the
    // list; check judges each survivor. Every tenth round starts from no store at all.
    template <typename Check>
    void KillRepeatedly(const char* mode, Check check, const std::string& form = {}) {
        const unsigned seed = std::random_device{}();
        std::mt19937 random(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int kills = KillsPerScenario();
        int halfDone = 0, changed = 0, storesRemoved = 0, records = 0;
        bool everWritten = false;
        Survivor last;
        for (int round = 0; round < kills; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (round % 10 == 0) {
                if (std::filesystem::remove_all(storeFolder()) > 0)
                    ++storesRemoved;
                everWritten = false;
            }
            {
                std::vector<std::string> arguments{mode, storePath(), list_};
                if (!form.empty())
                    arguments.push_back(form);
                WorkerProcess worker(arguments);
                // Mostly in the middle of the writes; one in eight while it opens the store.
                if (random() % 8 != 0) {
                    ASSERT_TRUE(worker.AwaitTick()) << "the worker did not start";
                }
                // Mostly within the first write after the start, sometimes a few writes later.
                const unsigned spanUs = random() % 4 == 0 ? 150000 : 15000;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % spanUs));
                worker.Kill();
                const int status = worker.Wait();
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                    << "the worker " << WorkerProcess::Describe(status);
            }
            const std::string journal = storePath() + "-journal";
            if (std::filesystem::exists(journal)) {
                ++halfDone;
                ASSERT_EQ(ModeOf(journal), 0600u) << "the journal holds old values";
            }
            Survivor now;
            const std::string failure = Inspect(now);
            ASSERT_EQ(failure, "");
            ASSERT_TRUE(now.written || !everWritten) << "a written list was lost";
            if (now.written)
                check(now);
            records += now.record ? 1 : 0;
            if (now.written && everWritten &&
                (now.password != last.password ||
                 !std::equal(std::begin(now.variants), std::end(now.variants),
                             std::begin(last.variants))))
                ++changed;
            everWritten = everWritten || now.written;
            last = now;
        }
        std::printf(
            "%s%s: %d kills survived, %d of them in the middle of a transaction, the store "
            "removed %d times to start from none, the list changed between %d pairs of kills, "
            "%d times left as a record\n",
            mode, form.c_str(), kills, halfDone, storesRemoved, changed, records);
    }

    std::string list_ = Cp("Рабочий список");
};

TEST_F(StoreCrashTest, PasswordChangeKilledLeavesTheOldOrTheNewList) {
    KillRepeatedly("rewrite", [](const Survivor& survivor) {
        for (int n = 1; n <= KeyCount; ++n)
            ASSERT_EQ(survivor.variants[n], 0) << "key " << n;
    });
}

// A list of 3.02, or one sealed value by value, rewritten as a record at its opening: killed at
// any moment, it is left in its earlier form or as a record, whole either way, and opens with its
// password.
TEST_F(StoreCrashTest, ConversionKilledLeavesTheEarlierFormOrTheRecord) {
    for (const char* form : {"1", "2"}) {
        SCOPED_TRACE(std::string("form ") + form);
        KillRepeatedly(
            "convert",
            [](const Survivor& survivor) {
                ASSERT_EQ(survivor.password, 0);
                for (int n = 1; n <= KeyCount; ++n)
                    ASSERT_EQ(survivor.variants[n], 0) << "key " << n;
            },
            form);
    }
}

TEST_F(StoreCrashTest, KeyStoreKilledLeavesTheOldOrTheNewKey) {
    KillRepeatedly("keys", [](const Survivor& survivor) {
        ASSERT_EQ(survivor.password, 0) << "storing a key changed the password";
    });
}

} // namespace
