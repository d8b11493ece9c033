#include "StartUp.h"

#include "Moment.h"

#include <algorithm>

ListAccess ListAccessOf(std::string_view storedPassword, const TKeySlots& storedKeys) {
    if (!storedPassword.empty())
        return ListAccess::PasswordSet;
    const bool anyKey = std::any_of(storedKeys.begin(), storedKeys.end(),
                                    [](const std::string& key) { return !key.empty(); });
    return anyKey ? ListAccess::Damaged : ListAccess::NoPassword;
}

LockVerdict LockVerdictOf(std::string_view lockStamp, const std::function<double()>& now) {
    LockVerdict verdict;
    if (lockStamp.empty())
        return verdict;
    verdict.Stamped = true;
    const auto lockedUntil = ParseMoment(lockStamp);
    if (lockedUntil && *lockedUntil > now())
        verdict.LockedUntil = lockedUntil;
    return verdict;
}
