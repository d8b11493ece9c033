// What start-up makes of the list it reads: damaged, new, or to be checked; and what the lock
// stamp says at the moment start-up looks at it.
#include "StartUp.h"

#include "Moment.h"

#include <gtest/gtest.h>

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
        TKeySlots keys;
        if (c.keySlot)
            keys[c.keySlot] = "stored key";
        EXPECT_EQ(ListAccessOf(c.password, keys), c.expected);
    }
}

TEST(StartUpVerdict, TheLockHoldsOnlyWhileItsMomentIsStillToCome) {
    constexpr double now = 46000.5;
    constexpr double minute = 1.0 / 1440.0;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int clockReads = 0;
        const LockVerdict verdict = LockVerdictOf(c.stamp, [&] {
            ++clockReads;
            return now;
        });
        EXPECT_EQ(verdict.Stamped, c.expected.Stamped);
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
