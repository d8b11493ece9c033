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

// Stores the list under password, as the program writes it, and opens it as the session does.
SessionList StoreList(KeyListStore& store, const std::string& name, const std::string& password,
                      const TKeySlots& plainKeys) {
    WriteSealedList(store, name, password, plainKeys);
    return OpenStoredList(store, name, password).value();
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
        SessionList current;
        if (!c.current.empty())
            current = StoreList(store, kList, c.current, c.stored);
        store.WriteLockStamp(kList, "46000.5");
        const std::string& next = c.next;
        const StoredList before = store.ReadList(kList);

        const SessionList changed = ChangeListPassword(store, kList, current, next);

        EXPECT_EQ(changed.List.Password, next);
        EXPECT_EQ(changed.List.Params, DerivedCipherParams(next));
        const StoredList stored = store.ReadList(kList);
        EXPECT_EQ(stored.LockStamp, "46000.5");
        EXPECT_EQ(changed.StoredPass, stored.Password);
        ASSERT_TRUE(changed.Seal);
        EXPECT_EQ(EncodeSealHeader(changed.Seal->Header()), stored.Seal);
        if (current.Seal) {
            // A new salt, the same list; every value sealed anew.
            EXPECT_NE(changed.Seal->Header().Salt, current.Seal->Header().Salt);
            EXPECT_EQ(changed.Seal->Header().ListId, current.Seal->Header().ListId);
            EXPECT_NE(stored.Password, before.Password);
            for (int n = 1; n <= KeyCount; ++n)
                EXPECT_NE(stored.Keys[n], before.Keys[n]) << "key " << n;
        }
        const auto opened = OpenStoredList(store, kList, next);
        ASSERT_TRUE(opened.has_value());
        if (c.current != next) {
            EXPECT_FALSE(OpenStoredList(store, kList, c.current).has_value());
        }
        for (int n = 1; n <= KeyCount; ++n) {
            EXPECT_EQ(opened->List.Keys[n], c.stored[n]) << "key " << n;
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
    {
        TSessionState other;
        other.CipherParams = current.List.Params;
        other.Seal = current.Seal;
        other.StoredPass = current.StoredPass;
        WriteListKey(store, kList, other, 7, "the other copy's");
    }

    const SessionList changed = ChangeListPassword(store, kList, current, "new");

    EXPECT_EQ(changed.List.Keys[7], "the other copy's");
    EXPECT_EQ(OpenStoredList(store, kList, "new").value().List.Keys[7], "the other copy's");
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
        const SessionList now = OpenStoredList(store, kList, "old").value();
        ChangeListPassword(store, kList, now, theirs);
        const StoredList before = store.ReadList(kList);

        EXPECT_THROW(ChangeListPassword(store, kList, current, "new"), StaleListError);
        TSessionState session;
        session.CipherParams = current.List.Params;
        session.Seal = current.Seal;
        session.StoredPass = current.StoredPass;
        EXPECT_THROW(WriteListKey(store, kList, session, 3, "mine"), StaleListError);

        const StoredList after = store.ReadList(kList);
        EXPECT_EQ(after.Seal, before.Seal);
        EXPECT_EQ(after.Password, before.Password);
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(after.Keys[n], before.Keys[n]) << "key " << n;
        ChangeListPassword(store, kList, OpenStoredList(store, kList, theirs).value(), "old");
    }
}

} // namespace
