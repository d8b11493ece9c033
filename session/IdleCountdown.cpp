#include "IdleCountdown.h"

IdleCountdown IdleStep(std::int32_t secondsLeft, std::int32_t limitMinutes, IdleEvent event) {
    switch (event) {
    case IdleEvent::UserActive:
        return {limitMinutes * 60, false};
    case IdleEvent::Second:
        // A count already at or below zero has reached its limit once; it stays there.
        if (secondsLeft <= 0)
            return {0, false};
        return {secondsLeft - 1, secondsLeft == 1};
    }
    return {secondsLeft, false};
}
