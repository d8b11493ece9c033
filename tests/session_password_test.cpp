// The password after start-up's read: attempts and the lockout they end in, the lock stamp a
// lockout stores, and the change of a list's password in a real store.
#include "Password.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "Moment.h"
#include "StartUp.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(PasswordAttempts, AWrongPasswordCostsOneAttemptAndTheLastLocks) {
    const std::string two = Cp("Осталось две попытки.");
    const std::string one = Cp("Осталось одна попытка.");
    const struct {
        std::int32_t left;
        std::string message;
        WrongPassword expected;
    } cases[] = {
        {3, "", {2, two, false}},
        {2, two, {1, one, false}},
        {1, one, {0, one, true}},
        // Counts the check never reaches: the line stays, and nothing below one attempt opens.
        {0, one, {-1, one, true}},
        {5, "", {4, "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(AfterWrongPassword(c.left, c.message), c.expected);
    }
}

TEST(PasswordAttempts, ARunAllowsTwoMistakesAndLocksAtTheThird) {
    std::int32_t left = PasswordAttempts;
    std::string message;
    std::vector<bool> lockouts;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        WrongPassword wrong = AfterWrongPassword(left, message);
        left = wrong.AttemptsLeft;
        message = std::move(wrong.AttemptsMessage);
        lockouts.push_back(wrong.LockOut);
    }
    EXPECT_EQ(lockouts, (std::vector<bool>{false, false, true}));
}

// The stamp a lockout stores holds the list for ten minutes from the lockout, in the form that
// start-up reads back, whichever decimal separator it was written with.
TEST(PasswordAttempts, TheLockStampHoldsTheListForTenMinutes) {
    constexpr double second = 1.0 / 86400.0;
    for (const double lockedAt : {46000.5, 45000.999, 0.0}) {
        for (const char separator : {'.', ','}) {
            SCOPED_TRACE(std::to_string(lockedAt) + separator);
            const std::string stamp = LockStampFrom(lockedAt, separator);
            EXPECT_EQ(stamp.find(separator == '.' ? ',' : '.'), std::string::npos);
            EXPECT_NEAR(ParseMoment(stamp).value() - lockedAt, LockDurationDays, 1e-9);
            const struct {
                double after;
                bool locked;
            } moments[] = {{0, true}, {599 * second, true}, {601 * second, false}};
            for (const auto& m : moments)
                EXPECT_EQ(LockVerdictOf(stamp, [&] { return lockedAt + m.after; })
                              .LockedUntil.has_value(),
                          m.locked)
                    << m.after / second << " s after";
        }
    }
}

// Opens the list as the session does; fails the test when the password does not open it.
SessionList Opened(KeyListStore& store, const std::string& name, const std::string& password) {
    auto opened = OpenStoredList(store, name, password, {}, {});
    EXPECT_EQ(opened.Result, OpenOutcome::Result::Opened) << password;
    return opened.List.value_or(SessionList{});
}

bool Opens(KeyListStore& store, const std::string& name, const std::string& password) {
    return OpenStoredList(store, name, password, {}, {}).List.has_value();
}

// Stores the list under password, as the program writes it, and opens it as the session does.
SessionList StoreList(KeyListStore& store, const std::string& name, const std::string& password,
                      const TKeySlots& plainKeys) {
    WriteListInForm(store, name, password, plainKeys);
    return Opened(store, name, password);
}

// The session a start-up leaves on the list.
TSessionState SessionOf(const SessionList& list) {
    TSessionState session;
    session.CipherParams = list.List.Params;
    session.Record = list.Record;
    return session;
}

constexpr const char* kList = "Work";

using PasswordChange = StoreFolderTest;

TEST_F(PasswordChange, TheListIsWrittenWholeUnderTheNewPassword) {
    KeyListStore store(storePath());
    TKeySlots keys;
    keys[1] = "first";
    keys[40] = "last";
    const struct {
        const char* name;
        std::string current; // empty: a list without password
        TKeySlots stored;
        std::string next;
    } cases[] = {
        {"a first password", "", {}, "new password"},
        {"a change", "old", keys, "new password"},
        // The same cipher values: only "pass" tells the two passwords apart.
        {"to the same letters in another order", "old", keys, "dlo"},
        {"to the same password", "old", keys, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.DeleteList(kList);
        store.ReadList(kList); // a new list, as start-up makes it
        SessionList current;
        if (!c.current.empty())
            current = StoreList(store, kList, c.current, c.stored);
        store.WriteLockStamp(kList, "46000.5");
        const std::string& next = c.next;
        const StoredList before = store.ReadList(kList);

        const SessionList changed = ChangeListPassword(store, kList, current, next, {});

        EXPECT_EQ(changed.List.Password, next);
        EXPECT_EQ(changed.List.Params, DerivedCipherParams(next));
        const StoredList stored = store.ReadList(kList);
        EXPECT_EQ(stored.LockStamp, "46000.5");
        EXPECT_EQ(changed.Record.Bytes, stored.Record);
        ASSERT_TRUE(changed.Record);
        const auto written = ReadRecordParts(stored.Record);
        ASSERT_TRUE(written);
        EXPECT_TRUE(changed.Record.Keys->CheckMatches(written->Header));
        if (current.Record) {
            // A new salt, the same list, one more write.
            const auto was = ReadRecordParts(before.Record);
            EXPECT_NE(written->Header.Salt, was->Header.Salt);
            EXPECT_EQ(written->Header.Id, was->Header.Id);
            EXPECT_EQ(written->Counter, was->Counter + 1);
        } else {
            EXPECT_EQ(written->Counter, 1u);
        }
        const auto opened = OpenStoredList(store, kList, next, {}, {});
        ASSERT_TRUE(opened.List);
        if (c.current != next) {
            EXPECT_FALSE(Opens(store, kList, c.current));
        }
        for (int n = 1; n <= KeyCount; ++n) {
            EXPECT_EQ(opened.List->List.Keys[n], c.stored[n]) << "key " << n;
            EXPECT_EQ(changed.List.Keys[n], c.stored[n]) << "key " << n;
        }
    }
}

// Another copy stored a key after this one read the list: the change carries it over, in the
// store and in what it returns, instead of writing back what this copy remembered.
TEST_F(PasswordChange, AKeyAnotherCopyStoredMeanwhileIsKept) {
    KeyListStore store(storePath());
    TKeySlots keys;
    keys[7] = "before";
    const SessionList current = StoreList(store, kList, "old", keys);
    WriteListKey(store, kList, SessionOf(current), 7, "the other copy's", {});

    const SessionList changed = ChangeListPassword(store, kList, current, "new", {});

    EXPECT_EQ(changed.List.Keys[7], "the other copy's");
    EXPECT_EQ(Opened(store, kList, "new").List.Keys[7], "the other copy's");
}

// Another copy changed the password meanwhile (even to the same one): what this copy knows of
// the list is stale, so nothing is written, neither a key nor a password change, and the list
// stays as the other copy left it.
TEST_F(PasswordChange, AListWhosePasswordChangedMeanwhileIsLeftAlone) {
    KeyListStore store(storePath());
    TKeySlots keys;
    keys[3] = "three";
    const SessionList current = StoreList(store, kList, "old", keys);
    for (const char* theirs : {"theirs", "old"}) {
        SCOPED_TRACE(theirs);
        const SessionList now = Opened(store, kList, "old");
        ChangeListPassword(store, kList, now, theirs, {});
        const StoredList before = store.ReadList(kList);

        EXPECT_THROW(ChangeListPassword(store, kList, current, "new", {}), StaleListError);
        EXPECT_THROW(WriteListKey(store, kList, SessionOf(current), 3, "mine", {}), StaleListError);

        EXPECT_EQ(store.ReadList(kList).Record, before.Record);
        ChangeListPassword(store, kList, Opened(store, kList, theirs), "old", {});
    }
}

// The derivation is a step of its own, which a window may run on another thread: the flows read
// the store before it and write after it, and a deriver that gives up (throws, as a window's may
// when the session ends meanwhile) ends the flow with nothing written. One that finds no memory
// ends it as NoMemory, also with nothing written.
TEST_F(PasswordChange, ADeriverThatGivesUpEndsTheFlowWritingNothing) {
    struct GaveUp {};
    const struct {
        const char* what;
        KeyDeriver derive;
        bool noMemory;
    } derivers[] = {
        {"gives up",
         [](std::string_view, const KeyDerivation&) -> std::optional<SecretKey> { throw GaveUp{}; },
         false},
        {"finds no memory",
         [](std::string_view, const KeyDerivation&) -> std::optional<SecretKey> {
             return std::nullopt;
         },
         true},
    };
    KeyListStore store(storePath());
    TKeySlots keys;
    keys[2] = "two";
    for (const auto& d : derivers) {
        SCOPED_TRACE(d.what);
        SessionContext context;
        context.Derive = d.derive;
        const auto expectThrown = [&](const std::function<void()>& flow) {
            try {
                flow();
                ADD_FAILURE() << "the flow went on";
            } catch (const GaveUp&) {
                EXPECT_FALSE(d.noMemory);
            } catch (const StoreError& error) {
                EXPECT_TRUE(d.noMemory);
                EXPECT_EQ(error.Kind(), StoreErrorKind::NoMemory);
                EXPECT_EQ(error.Failure().memoryBytes, NewSealParams().MemLimit);
            }
        };
        // Opening a list of 3.02, whose rewrite as a record derives a key.
        store.DeleteList(kList);
        WriteListInForm(store, kList, "old", keys, ListForm::Unsealed);
        const StoredList before = store.ReadList(kList);
        expectThrown([&] { OpenStoredList(store, kList, "old", context, {}); });
        EXPECT_EQ(store.ReadList(kList).Password, before.Password);
        // Changing the password of a list of the current form.
        store.DeleteList(kList);
        const SessionList current = StoreList(store, kList, "old", keys);
        const std::string record = store.ReadList(kList).Record;
        expectThrown([&] { ChangeListPassword(store, kList, current, "new", context); });
        EXPECT_EQ(store.ReadList(kList).Record, record);
    }
}

} // namespace
