// A separate process that works on a store file while a test watches, kills or races it:
//
//   zvelta_store_worker rewrite <store> <list>   change the list's password over and over
//   zvelta_store_worker convert <store> <list> <1|2>   store the list in that earlier form and
//                                                open it (which rewrites it as a record), over
//                                                and over
//   zvelta_store_worker keys <store> <list>      store the list's keys one by one, over and over
//   zvelta_store_worker peer <store> <copy> <n>  one of two copies sharing a store: n steps
//   zvelta_store_worker hold <store> <exclusive|immediate>   keep the store locked
//   zvelta_store_worker open <store>             open the store as a starting copy does
//
// It writes one '.' to standard output when it is ready and after every step it completes, and
// where it waits, it waits for a line (or the end) of standard input. Exit status: 0 done,
// 1 the store raised an error (on standard error), 2 bad arguments, 3 the store held a value
// that no completed write put there.

#include "FastSeals.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "Password.h"
#include "ValueCipher.h"
#include "WorkerPlan.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <unistd.h>

using namespace worker_plan;

namespace {

void Tick() {
    const char dot = '.';
    if (::write(STDOUT_FILENO, &dot, 1) != 1)
        std::_Exit(1); // the test is gone
}

void AwaitGo() {
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "zvelta_store_worker: %s\n", what.c_str());
    std::exit(3);
}

// Password changes between the two passwords; the keys stay PlainKey(n, 0). A list that has no
// password yet (a new store) gets the first one.
void Rewrite(KeyListStore& store, const std::string& list) {
    PlainList plain;
    for (int n = 1; n <= KeyCount; ++n)
        plain.Keys[n] = PlainKey(n, 0);
    const std::string stored = store.ReadList(list).Password;
    int which = 1;
    if (!stored.empty()) {
        const auto current = PasswordOf(store, list);
        if (!current)
            Wrong("the stored password is neither of the two");
        const auto read = ReadPlainList(store, list, Password(*current));
        for (int n = 1; n <= KeyCount; ++n)
            if (read->Keys[n] != plain.Keys[n])
                Wrong("key " + std::to_string(n) + " does not decipher");
        which = 1 - *current;
    }
    Tick();
    for (;; which = 1 - which) {
        plain.Password = Password(which);
        StorePlainList(store, list, plain);
        Tick();
    }
}

// Every key flips between its two variants, one WriteKey at a time, under the first password.
void StoreKeys(KeyListStore& store, const std::string& list) {
    int variants[KeyCount + 1] = {};
    if (store.ReadList(list).Password.empty()) {
        PlainList plain{Password(0), {}};
        for (int n = 1; n <= KeyCount; ++n)
            plain.Keys[n] = PlainKey(n, 0);
        StorePlainList(store, list, plain);
    }
    const auto read = ReadPlainList(store, list, Password(0));
    auto session = SessionOn(store, list, Password(0));
    if (!read || !session)
        Wrong("the stored password changed");
    for (int n = 1; n <= KeyCount; ++n) {
        const auto variant = VariantOf(n, read->Keys[n]);
        if (!variant)
            Wrong("key " + std::to_string(n) + " is neither variant");
        variants[n] = *variant;
    }
    Tick();
    for (int n = 1;; n = n % KeyCount + 1) {
        variants[n] = 1 - variants[n];
        StoreKey(store, *session, n, PlainKey(n, variants[n]));
        Tick();
    }
}

// The steps of one copy; what it reads back of its own values must be what it wrote.
void Peer(KeyListStore& store, int copy, int count) {
    const std::string shared = SharedList(), own = OwnList(copy);
    auto ownList = ReadPlainList(store, own, Password(0));
    auto ownSession = SessionOn(store, own, Password(0));
    auto sharedSession = SessionOn(store, shared, Password(0));
    if (!ownList || !ownSession || !sharedSession)
        Wrong("the lists are not ready");
    TKeySlots sharedKeys = ReadPlainList(store, shared, Password(0))->Keys;
    Tick();
    AwaitGo();
    for (const PeerStep& step : PeerSteps(copy, count)) {
        // A copy writes on a user's action, never back to back. SQLite's lock is polled: a
        // copy that wrote without a pause could keep the other one's waiting operation out
        // past the busy timeout. A short pause stands for the time between actions; the steps
        // of the two copies still meet at every point.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        switch (step.kind) {
        case PeerStep::SharedKey:
            StoreKey(store, *sharedSession, step.number, step.text);
            sharedKeys[step.number] = step.text;
            break;
        case PeerStep::OwnKey:
            StoreKey(store, *ownSession, step.number, step.text);
            ownList->Keys[step.number] = step.text;
            break;
        case PeerStep::PasswordChange: {
            const auto read = ReadPlainList(store, own, ownList->Password);
            if (!read)
                Wrong("the own list lost its password");
            for (int n = 1; n <= KeyCount; ++n)
                if (read->Keys[n] != ownList->Keys[n])
                    Wrong("own key " + std::to_string(n) + " was lost");
            const auto sharedNow = ReadPlainList(store, shared, Password(0));
            for (int n = 1; n <= KeyCount; ++n)
                if (IsOwnSharedKey(copy, n) && sharedNow->Keys[n] != sharedKeys[n])
                    Wrong("shared key " + std::to_string(n) + " was lost");
            ownList->Password = step.text;
            StorePlainList(store, own, *ownList);
            ownSession = SessionOn(store, own, step.text);
            break;
        }
        }
    }
    Tick();
}

// A list stored in an earlier form, then rewritten as a record by opening it, over and over: the
// keys stay PlainKey(n, 0) under the first password.
void Convert(KeyListStore& store, const std::string& list, ListForm form) {
    PlainList plain{Password(0), {}};
    for (int n = 1; n <= KeyCount; ++n)
        plain.Keys[n] = PlainKey(n, 0);
    Tick();
    for (;;) {
        StorePlainList(store, list, plain, form);
        Tick();
        if (!OpenStoredList(store, list, Password(0), {}, {}).List)
            Wrong("the list does not open after its rewrite");
        if (store.ReadList(list).Record.empty())
            Wrong("opening the list did not rewrite it as a record");
        Tick();
    }
}

// Holds a lock on the store until standard input ends: "exclusive" as a writing program in
// the middle of its commit, "immediate" as one in the middle of its transaction.
int Hold(const char* path, const std::string& how) {
    if (how != "exclusive" && how != "immediate")
        return 2;
    sqlite3* db = nullptr;
    const std::string begin = how == "exclusive" ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, begin.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "zvelta_store_worker: cannot lock: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    Tick();
    AwaitGo();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SetNewSealParams(FastSealParams);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "rewrite" && argc == 4) {
            KeyListStore store(argv[2]);
            Rewrite(store, argv[3]);
        } else if (mode == "convert" && argc == 5 &&
                   (std::string(argv[4]) == "1" || std::string(argv[4]) == "2")) {
            KeyListStore store(argv[2]);
            Convert(store, argv[3],
                    std::string(argv[4]) == "1" ? ListForm::Unsealed : ListForm::SealedValues);
        } else if (mode == "keys" && argc == 4) {
            KeyListStore store(argv[2]);
            StoreKeys(store, argv[3]);
        } else if (mode == "peer" && argc == 5) {
            KeyListStore store(argv[2]);
            Peer(store, std::atoi(argv[3]), std::atoi(argv[4]));
            return 0;
        } else if (mode == "hold" && argc == 4) {
            return Hold(argv[2], argv[3]);
        } else if (mode == "open" && argc == 3) {
            Tick();
            AwaitGo();
            KeyListStore store(argv[2]);
            store.ReadList("x");
            Tick();
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zvelta_store_worker: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the head of store_worker.cpp\n");
    return 2;
}
