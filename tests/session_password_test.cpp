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

// Stores the list under password, as the program writes it.
void StoreList(KeyListStore& store, const std::string& name, const std::string& password,
               const TKeySlots& plainKeys) {
    const SealedList sealed = SealedListOf(password, plainKeys);
    store.WriteAllValues(name, sealed.Password, sealed.Keys);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.DeleteList(kList);
        if (!c.current.empty())
            StoreList(store, kList, c.current, c.stored);
        store.WriteLockStamp(kList, "46000.5");
        const std::string& next = c.next;
        const TCipherParams currentParams =
            c.current.empty() ? TCipherParams{} : DerivedCipherParams(c.current);

        const ChangedList changed =
            ChangeListPassword(store, kList, c.current, currentParams, next);

        EXPECT_EQ(changed.List.Password, next);
        EXPECT_EQ(changed.List.Params, DerivedCipherParams(next));
        EXPECT_EQ(changed.LockStamp, "46000.5");
        const StoredList stored = store.ReadList(kList);
        const auto opened = OpenedList(next, stored.Password, stored.Keys);
        ASSERT_TRUE(opened.has_value());
        EXPECT_FALSE(PasswordMatches(c.current, stored.Password));
        for (int n = 1; n <= KeyCount; ++n) {
            EXPECT_EQ(opened->Keys[n], c.stored[n]) << "key " << n;
            EXPECT_EQ(changed.List.Keys[n], c.stored[n]) << "key " << n;
        }
    }
}

// Another copy stored a key after this one read the list: the change carries it over, in the
// store and in what it returns, instead of writing back what this copy remembered.
TEST_F(PasswordChange, AKeyAnotherCopyStoredMeanwhileIsKept) {
    KeyListStore store(storePath());
    const std::string current = "old";
    const TCipherParams params = DerivedCipherParams(current);
    TKeySlots keys;
    keys[7] = "before";
    StoreList(store, kList, current, keys);
    store.WriteKey(kList, 7, EncryptWith(params, "the other copy's"), EncryptWith(params, current));

    const ChangedList changed = ChangeListPassword(store, kList, current, params, "new");

    EXPECT_EQ(changed.List.Keys[7], "the other copy's");
    const StoredList stored = store.ReadList(kList);
    EXPECT_EQ(DecryptWith(DerivedCipherParams("new"), stored.Keys[7]), "the other copy's");
}

// Another copy changed the password meanwhile: what this copy knows of the list is stale, so
// nothing is written and the list stays under the other copy's password.
TEST_F(PasswordChange, AListWhosePasswordChangedMeanwhileIsLeftAlone) {
    KeyListStore store(storePath());
    const std::string current = "old";
    TKeySlots keys;
    keys[3] = "three";
    StoreList(store, kList, "theirs", keys);
    const StoredList before = store.ReadList(kList);

    EXPECT_THROW(ChangeListPassword(store, kList, current, DerivedCipherParams(current), "new"),
                 StaleListError);

    const StoredList after = store.ReadList(kList);
    EXPECT_EQ(after.Password, before.Password);
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(after.Keys[n], before.Keys[n]) << "key " << n;
}

} // namespace
