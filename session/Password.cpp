#include "Password.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "Moment.h"
#include "ValueCipher.h"

WrongPassword AfterWrongPassword(std::int32_t attemptsLeft, std::string attemptsMessage) {
    WrongPassword wrong{attemptsLeft - 1, std::move(attemptsMessage), false};
    if (wrong.AttemptsLeft == 2)
        wrong.AttemptsMessage = Cp("Осталось две попытки.");
    else if (wrong.AttemptsLeft == 1)
        wrong.AttemptsMessage = Cp("Осталось одна попытка.");
    wrong.LockOut = wrong.AttemptsLeft <= 0;
    return wrong;
}

std::string LockStampFrom(double now, char decimalSeparator) {
    return FormatMoment(now + LockDurationDays, decimalSeparator);
}

ChangedList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               std::string_view currentPassword, const TCipherParams& currentParams,
                               std::string_view newPassword) {
    // The stored "pass" of a list that still has the current password: the cipher is its own
    // inverse under one set of values, so it follows from the plain password.
    const std::string expectedPass = EncryptWith(currentParams, currentPassword);
    StoredList written = store.ChangePassword(listName, expectedPass, currentParams, newPassword);
    const TCipherParams params = DerivedCipherParams(newPassword);
    return {{DecryptWith(params, written.Password), params, DecipheredKeys(params, written.Keys)},
            std::move(written.LockStamp)};
}
