#pragma once
// The idle countdown: the session ends after ten minutes without a sign of the user. A pure step
// of time and events, so that the window only feeds it its timer's seconds and the user's signs.

#include <cstdint>

// The idle limit, in minutes.
constexpr std::int32_t IdleLimitMinutes = 10;

enum class IdleEvent {
    Second,     // one second of the countdown's timer has passed
    UserActive, // the key field changed, the key pad was activated, its menu opened, or a lock
                // notice let the user go on: the whole limit again
};

struct IdleCountdown {
    std::int32_t SecondsLeft = 0;
    // The count reached zero with this step: the limit is reached.
    bool LimitReached = false;
    bool operator==(const IdleCountdown&) const = default;
};

// The count after event, from secondsLeft with a limit of limitMinutes.
IdleCountdown IdleStep(std::int32_t secondsLeft, std::int32_t limitMinutes, IdleEvent event);
