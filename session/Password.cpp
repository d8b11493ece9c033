#include "Password.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "Moment.h"
#include "ValueCipher.h"

#include <new>
#include <stdexcept>

namespace {

SealParams g_newSealParams = StandardSealParams;

constexpr const char* kPassName = "pass";
constexpr const char* kSealName = "seal";

// A stored value that does not open under the list's key.
[[noreturn]] void ThrowBroken(const KeyListStore& store, std::string_view listName,
                              std::string valueName) {
    throw StoreError({.operation = StoreOperation::Read,
                      .kind = StoreErrorKind::SealBroken,
                      .path = store.Path(),
                      .valueName = std::move(valueName),
                      .listName = std::string(listName)});
}

std::shared_ptr<const ListSeal> DerivedSeal(std::string_view password, const SealHeader& header) {
    auto seal = ListSeal::Derive(password, header);
    if (!seal)
        throw std::bad_alloc(); // the derivation's memory could not be had
    return std::make_shared<const ListSeal>(std::move(*seal));
}

// The stored value of slot n of a sealed list, as the value cipher left it.
std::string OpenedValue(const KeyListStore& store, std::string_view listName, const ListSeal& seal,
                        const StoredList& stored, int n) {
    const std::string name = KeyValueName(n);
    auto value = seal.Open(name, stored.Keys[n]);
    if (!value)
        ThrowBroken(store, listName, name);
    return std::move(*value);
}

// Seals a list in the form of 3.02, opened with password, in one transaction: each value as the
// value cipher left it, as stored at that moment. StaleListError when another copy changed it
// since it was read.
SessionList SealPlainList(KeyListStore& store, std::string_view listName, std::string_view password,
                          const std::string& storedPass) {
    const SealHeader header = FreshSealHeader(NewSealParams());
    const auto seal = DerivedSeal(password, header);
    const TCipherParams params = DerivedCipherParams(password);
    TKeySlots plain;
    const StoredList written =
        store.RewriteList(listName, storedPass, [&](const StoredList& stored) {
            StoredList out;
            out.Seal = EncodeSealHeader(header);
            out.Password = seal->Seal(kPassName, stored.Password);
            for (int n = 1; n <= KeyCount; ++n) {
                out.Keys[n] = seal->Seal(KeyValueName(n), stored.Keys[n]);
                plain[n] = DecryptWith(params, stored.Keys[n]);
            }
            return out;
        });
    return {{std::string(password), params, std::move(plain)}, seal, written.Password};
}

} // namespace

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

const SealParams& NewSealParams() {
    return g_newSealParams;
}

void SetNewSealParams(const SealParams& params) {
    g_newSealParams = params;
}

std::optional<SessionList> OpenStoredList(KeyListStore& store, std::string_view listName,
                                          std::string_view password) {
    // A list in the form of 3.02 that another copy seals between this read and this copy's own
    // sealing is read again, sealed.
    for (int round = 0;; ++round) {
        const StoredList stored = store.ReadExistingList(listName);
        if (stored.Seal.empty()) {
            if (!PasswordMatches(password, stored.Password))
                return std::nullopt;
            try {
                return SealPlainList(store, listName, password, stored.Password);
            } catch (const StaleListError&) {
                if (round >= 2)
                    throw;
                continue;
            }
        }
        const auto header = DecodeSealHeader(stored.Seal);
        if (!header)
            ThrowBroken(store, listName, kSealName);
        const auto seal = DerivedSeal(password, *header);
        const auto pass = seal->Open(kPassName, stored.Password);
        if (!pass)
            return std::nullopt;
        const TCipherParams params = DerivedCipherParams(password);
        // The seal opened, so the password is the list's; "pass" must still be it, enciphered
        // under itself.
        if (DecryptWith(params, *pass) != password)
            ThrowBroken(store, listName, kPassName);
        TKeySlots plain;
        for (int n = 1; n <= KeyCount; ++n)
            plain[n] = DecryptWith(params, OpenedValue(store, listName, *seal, stored, n));
        return SessionList{
            {std::string(password), params, std::move(plain)}, seal, stored.Password};
    }
}

std::optional<OpenList> PeekStoredList(KeyListStore& store, std::string_view listName,
                                       std::string_view password) {
    const StoredList stored = store.ReadList(listName);
    if (stored.Seal.empty())
        return OpenedList(password, stored.Password, stored.Keys);
    auto opened = OpenStoredList(store, listName, password);
    if (!opened)
        return std::nullopt;
    return std::move(opened->List);
}

SessionList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               const SessionList& current, std::string_view newPassword) {
    // Derived before the write lock is taken: the derivation takes a good part of a second.
    const SealHeader header =
        FreshSealHeader(NewSealParams(), current.Seal ? &current.Seal->Header() : nullptr);
    const auto seal = DerivedSeal(newPassword, header);
    const TCipherParams params = DerivedCipherParams(newPassword);
    TKeySlots plain;
    const StoredList written =
        store.RewriteList(listName, current.StoredPass, [&](const StoredList& stored) {
            StoredList out;
            out.Seal = EncodeSealHeader(header);
            out.Password = seal->Seal(kPassName, EncryptWith(params, newPassword));
            for (int n = 1; n <= KeyCount; ++n) {
                // A list without a password holds its keys (none, as a rule) unsealed.
                const std::string cipher =
                    current.Seal ? OpenedValue(store, listName, *current.Seal, stored, n)
                                 : stored.Keys[n];
                plain[n] = DecryptWith(current.List.Params, cipher);
                out.Keys[n] = seal->Seal(KeyValueName(n), EncryptWith(params, plain[n]));
            }
            return out;
        });
    return {{std::string(newPassword), params, std::move(plain)}, seal, written.Password};
}

void WriteListKey(KeyListStore& store, std::string_view listName, const TSessionState& session,
                  int number, std::string_view plainKey) {
    if (!session.Seal)
        throw std::logic_error("a key is written only to a list with a password");
    store.WriteKey(
        listName, number,
        session.Seal->Seal(KeyValueName(number), EncryptWith(session.CipherParams, plainKey)),
        session.StoredPass);
}

void WriteSealedList(KeyListStore& store, std::string_view listName, std::string_view password,
                     const TKeySlots& plainKeys) {
    const SealHeader header = FreshSealHeader(NewSealParams());
    const auto seal = DerivedSeal(password, header);
    const TCipherParams params = DerivedCipherParams(password);
    store.RewriteList(listName, [&](const StoredList&) {
        StoredList out;
        out.Seal = EncodeSealHeader(header);
        out.Password = seal->Seal(kPassName, EncryptWith(params, password));
        for (int n = 1; n <= KeyCount; ++n)
            out.Keys[n] = seal->Seal(KeyValueName(n), EncryptWith(params, plainKeys[n]));
        return out;
    });
}
