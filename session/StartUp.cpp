#include "StartUp.h"

#include "Moment.h"

ListAccess ListAccessOf(const StoredList& stored) {
    if (!stored.Record.empty() || !stored.Seal.empty() || !stored.Password.empty())
        return ListAccess::PasswordSet;
    // Only the first page is looked at: keys on later pages alone do not make a list damaged.
    for (int n = 1; n <= KeysPerPage; ++n)
        if (!stored.Keys[n].empty())
            return ListAccess::Damaged;
    return ListAccess::NoPassword;
}

LockVerdict LockVerdictOf(std::string_view lockStamp, const std::function<double()>& now) {
    LockVerdict verdict;
    if (lockStamp.empty())
        return verdict;
    verdict.Stamped = true;
    const auto lockedUntil = ParseMoment(lockStamp);
    if (!lockedUntil)
        return verdict;
    const double moment = now();
    if (*lockedUntil <= moment)
        return verdict;
    const double ceiling = moment + LockDurationDays;
    verdict.Capped = *lockedUntil > ceiling;
    verdict.LockedUntil = verdict.Capped ? ceiling : *lockedUntil;
    return verdict;
}

PutBack PutBackOf(const std::optional<RememberedList>& remembered, const SeenList& now) {
    if (!remembered)
        return PutBack::No;
    // The form of 3.02 has no list id: whether it is the same list cannot be told.
    if (now.Form != ListForm::Unsealed && remembered->Id != now.Id)
        return PutBack::No;
    if (now.Form < remembered->Form)
        return PutBack::OlderForm;
    if (now.Form == ListForm::Record && remembered->Form == ListForm::Record &&
        now.Counter < remembered->Counter)
        return PutBack::OlderRecord;
    return PutBack::No;
}
