#include "StartUp.h"

#include "Moment.h"

ListAccess ListAccessOf(std::string_view storedPassword, const TKeySlots& storedKeys) {
    if (!storedPassword.empty())
        return ListAccess::PasswordSet;
    // Only the first page is looked at: keys on later pages alone do not make a list damaged.
    for (int n = 1; n <= KeysPerPage; ++n)
        if (!storedKeys[n].empty())
            return ListAccess::Damaged;
    return ListAccess::NoPassword;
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
