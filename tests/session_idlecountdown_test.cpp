// The idle countdown: a second at a time down to the limit, the whole limit again at every sign
// of the user.
#include "IdleCountdown.h"

#include <gtest/gtest.h>

namespace {

TEST(IdleStep, CountsDownToTheLimitAndRestartsAtTheUser) {
    using E = IdleEvent;
    struct Case {
        const char* name;
        std::int32_t secondsLeft;
        std::int32_t limitMinutes;
        IdleEvent event;
        IdleCountdown after;
    };
    const Case cases[] = {
        {"a second passes", 600, 10, E::Second, {599, false}},
        {"the last second reaches the limit", 1, 10, E::Second, {0, true}},
        {"two seconds left", 2, 10, E::Second, {1, false}},
        {"a limit reached is not reached again", 0, 10, E::Second, {0, false}},
        {"a count below zero stays at the limit", -5, 10, E::Second, {0, false}},
        {"the user restarts a running count", 42, 10, E::UserActive, {600, false}},
        {"the user restarts at the last second", 1, 10, E::UserActive, {600, false}},
        {"the user restarts a count that reached the limit", 0, 10, E::UserActive, {600, false}},
        {"the limit is counted in minutes", 5, 3, E::UserActive, {180, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdleStep(c.secondsLeft, c.limitMinutes, c.event), c.after) << c.name;
}

// Ten minutes of seconds from a restart reach the limit exactly once, on the last.
TEST(IdleStep, TenMinutesFromARestartReachTheLimitOnTheLastSecond) {
    IdleCountdown countdown = IdleStep(17, IdleLimitMinutes, IdleEvent::UserActive);
    int reachedAt = 0;
    for (int second = 1; second <= 700; ++second) {
        countdown = IdleStep(countdown.SecondsLeft, IdleLimitMinutes, IdleEvent::Second);
        if (countdown.LimitReached) {
            EXPECT_EQ(reachedAt, 0) << "reached twice";
            reachedAt = second;
        }
    }
    EXPECT_EQ(reachedAt, 600);
}

} // namespace
