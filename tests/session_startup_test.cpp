// What start-up makes of the list it reads: damaged, new, or to be checked; and what the lock
// stamp says at the moment start-up looks at it.
#include "StartUp.h"

#include "Moment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(StartUpVerdict, KeysWithoutAPasswordAreDamagedOnlyOnTheFirstPage) {
    const struct {
        const char* name;
        std::string password;
        int keySlot; // 0: no key
        ListAccess expected;
    } cases[] = {
        {"new list", "", 0, ListAccess::NoPassword},
        {"key on the first page", "", 3, ListAccess::Damaged},
        {"first slot", "", 1, ListAccess::Damaged},
        {"last slot of the first page", "", 10, ListAccess::Damaged},
        {"first slot of the second page", "", 11, ListAccess::NoPassword},
        {"key on a later page only", "", 25, ListAccess::NoPassword},
        {"last slot", "", 40, ListAccess::NoPassword},
        {"password, no keys", "stored pass", 0, ListAccess::PasswordSet},
        {"password and keys", "stored pass", 40, ListAccess::PasswordSet},
        {"a password of one zero byte", std::string(1, '\0'), 7, ListAccess::PasswordSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredList stored;
        stored.Password = c.password;
        if (c.keySlot)
            stored.Keys[c.keySlot] = "stored key";
        EXPECT_EQ(ListAccessOf(stored), c.expected);
    }
}

// A sealed list goes to the password check whatever is missing of it: only the check can tell a
// damaged list from a wrong password, and a sealed list is never one "without a password", whose
// path would offer to delete it or seal the sealed bytes as keys.
TEST(StartUpVerdict, ASealedListIsCheckedWhateverIsMissingOfIt) {
    const struct {
        const char* name;
        std::function<void(StoredList&)> make;
    } cases[] = {
        {"a record alone", [](StoredList& l) { l.Record = "record"; }},
        {"a record with keys on the first page",
         [](StoredList& l) {
             l.Record = "record";
             l.Keys[1] = "k";
         }},
        {"a seal whose pass is gone",
         [](StoredList& l) {
             l.Seal = "seal";
             l.Keys[1] = "k";
         }},
        {"a seal alone", [](StoredList& l) { l.Seal = "seal"; }},
    };
    for (const auto& c : cases) {
        StoredList stored;
        c.make(stored);
        EXPECT_EQ(ListAccessOf(stored), ListAccess::PasswordSet) << c.name;
    }
}

TEST(StartUpVerdict, TheLockHoldsOnlyWhileItsMomentIsStillToCome) {
    constexpr double now = 46000.5;
    constexpr double minute = 1.0 / 1440.0;
    constexpr double second = 1.0 / 86400.0;
    const struct {
        const char* name;
        std::string stamp;
        LockVerdict expected;
    } cases[] = {
        {"no stamp", "", {false, std::nullopt}},
        {"run out", FormatMoment(now - minute, '.'), {true, std::nullopt}},
        {"runs out this very moment", FormatMoment(now, '.'), {true, std::nullopt}},
        {"still running", FormatMoment(now + 5 * minute, '.'), {true, now + 5 * minute}},
        {"written with a comma", FormatMoment(now + 5 * minute, ','), {true, now + 5 * minute}},
        {"run out, with a comma", FormatMoment(now - minute, ','), {true, std::nullopt}},
        {"not a moment", "12:30", {true, std::nullopt}},
        {"not a number", "locked", {true, std::nullopt}},
        // A lock runs ten minutes: a stamp further ahead, which only a writer of the file makes,
        // holds the list ten minutes from now, not for years.
        {"a lockout a second old",
         FormatMoment(now - second + LockDurationDays, '.'),
         {true, now - second + LockDurationDays}},
        {"a minute more than a lockout",
         FormatMoment(now + LockDurationDays + minute, '.'),
         {true, now + LockDurationDays, true}},
        {"the last day a moment can be shown", "2958465.99", {true, now + LockDurationDays, true}},
        {"1e300", "1e300", {true, now + LockDurationDays, true}},
        {"1e308 with a comma", "1,0e308", {true, now + LockDurationDays, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int clockReads = 0;
        const LockVerdict verdict = LockVerdictOf(c.stamp, [&] {
            ++clockReads;
            return now;
        });
        EXPECT_EQ(verdict.Stamped, c.expected.Stamped);
        EXPECT_EQ(verdict.Capped, c.expected.Capped);
        ASSERT_EQ(verdict.LockedUntil.has_value(), c.expected.LockedUntil.has_value());
        if (verdict.LockedUntil) {
            EXPECT_NEAR(*verdict.LockedUntil, *c.expected.LockedUntil, 1e-9);
        }
        // Without a stamp start-up has no reason to look at the clock.
        if (c.stamp.empty()) {
            EXPECT_EQ(clockReads, 0);
        }
    }
}

} // namespace

namespace {

// Whether a list that opened is older than this machine last saw it: the same list (by its id) at
// a lower counter, or in an older form. A list of another id is another list: never a question.
TEST(StartUpVerdict, AListIsOlderOnlyThanWhatThisMachineSawOfTheSameList) {
    const ListId mine{1}, other{2};
    const auto record = [](const ListId& id, std::uint64_t counter) {
        return RememberedList{ListForm::Record, id, counter};
    };
    const struct {
        const char* name;
        std::optional<RememberedList> remembered;
        SeenList now;
        PutBack expected;
    } cases[] = {
        {"never seen here", std::nullopt, {ListForm::Record, mine, 3}, PutBack::No},
        {"as last seen", record(mine, 5), {ListForm::Record, mine, 5}, PutBack::No},
        {"written since elsewhere", record(mine, 5), {ListForm::Record, mine, 9}, PutBack::No},
        {"one write behind", record(mine, 5), {ListForm::Record, mine, 4}, PutBack::OlderRecord},
        {"the first write", record(mine, 5), {ListForm::Record, mine, 1}, PutBack::OlderRecord},
        {"another list at a lower counter",
         record(mine, 5),
         {ListForm::Record, other, 1},
         PutBack::No},
        {"sealed by values where a record was seen",
         record(mine, 5),
         {ListForm::SealedValues, mine, 0},
         PutBack::OlderForm},
        {"another list sealed by values",
         record(mine, 5),
         {ListForm::SealedValues, other, 0},
         PutBack::No},
        {"3.02's form where a record was seen",
         record(mine, 5),
         {ListForm::Unsealed, {}, 0},
         PutBack::OlderForm},
        {"3.02's form where values sealed one by one were seen",
         RememberedList{ListForm::SealedValues, mine, 0},
         {ListForm::Unsealed, {}, 0},
         PutBack::OlderForm},
        {"3.02's form as last seen",
         RememberedList{ListForm::Unsealed, {}, 0},
         {ListForm::Unsealed, {}, 0},
         PutBack::No},
        {"sealed by values as last seen",
         RememberedList{ListForm::SealedValues, mine, 0},
         {ListForm::SealedValues, mine, 0},
         PutBack::No},
        {"a record where 3.02's form was seen",
         RememberedList{ListForm::Unsealed, {}, 0},
         {ListForm::Record, mine, 1},
         PutBack::No},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PutBackOf(c.remembered, c.now), c.expected) << c.name;
}

} // namespace
