#include "Password.h"

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListSeal.h"
#include "Moment.h"
#include "ValueCipher.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// None until the program states them (SetNewSealParams).
std::optional<SealParams> g_newSealParams;

constexpr const char* kPassName = "pass";
constexpr const char* kSealName = "seal";
constexpr const char* kRecordName = "record";

// The smallest value sealed on its own: nonce, one block and tag.
constexpr std::size_t kSealedValueBytes = SealNonceBytes + SealBlockBytes + SealTagBytes;

// The list is damaged: nothing of it is shown or written, and no attempt is counted.
[[noreturn]] void ThrowDamaged(const KeyListStore& store, StoreOperation operation,
                               std::string_view listName, std::string valueName) {
    throw StoreError({.operation = operation,
                      .kind = StoreErrorKind::SealBroken,
                      .path = store.Path(),
                      .valueName = std::move(valueName),
                      .listName = std::string(listName)});
}

// Another running copy changed the list since this one read it.
[[noreturn]] void ThrowStale(const KeyListStore& store, std::string_view listName,
                             const std::string& valueName) {
    throw StaleListError({.operation = StoreOperation::Write,
                          .kind = StoreErrorKind::StaleList,
                          .path = store.Path(),
                          .valueName = valueName,
                          .listName = std::string(listName)});
}

// Where a failure of a flow is reported: what it was doing, with which list.
struct Doing {
    const KeyListStore& store;
    std::string_view listName;
    StoreOperation operation;
    std::string valueName;
};

[[noreturn]] void ThrowNoMemory(const Doing& doing, std::uint64_t bytes) {
    throw StoreError({.operation = doing.operation,
                      .kind = StoreErrorKind::NoMemory,
                      .path = doing.store.Path(),
                      .valueName = doing.valueName,
                      .listName = std::string(doing.listName),
                      .memoryBytes = bytes});
}

SecretKey Derived(const KeyDeriver& derive, std::string_view password,
                  const KeyDerivation& derivation, const Doing& doing) {
    auto key = derive(password, derivation);
    if (!key)
        ThrowNoMemory(doing, derivation.Params.MemLimit);
    return std::move(*key);
}

std::shared_ptr<const RecordKeys> KeysFrom(const SecretKey& master, const Doing& doing) {
    auto keys = RecordKeys::FromMaster(master);
    if (!keys)
        ThrowNoMemory(doing, 2 * SecretKeyBytes);
    return std::make_shared<const RecordKeys>(std::move(*keys));
}

std::string Folded(std::string_view listName) {
    return cp1251::Upper(listName);
}

ListId NewListId() {
    ListId id{};
    RandomBytes(id.data(), id.size());
    return id;
}

SealSalt NewSalt() {
    SealSalt salt{};
    RandomBytes(salt.data(), salt.size());
    return salt;
}

MachineId MachineOf(const SessionContext& context) {
    return context.Memory ? context.Memory->Machine() : MachineId{};
}

ChangeStamp Restamped(const ChangeStamp& before, const SessionContext& context,
                      const MachineId& machine) {
    return {before.Count + 1, context.Now, machine};
}

// What this machine remembers of a list once its record is read or written.
void Remember(const SessionContext& context, std::string_view listName, const HeldRecord& held) {
    if (!context.Memory)
        return;
    const auto parts = ReadRecordParts(held.Bytes);
    if (parts)
        context.Memory->Remember(Folded(listName),
                                 {ListForm::Record, parts->Header.Id, parts->Counter});
}

// A stored list sorted by its form, its make-up checked before any key is derived: a header that
// does not read or asks for more than the bounds allow, or a value cut short, is damage.
struct StoredShape {
    ListForm Form = ListForm::Unsealed;
    std::optional<RecordParts> Record; // the current form
    std::optional<SealHeader> Seal;    // values sealed one by one
};

StoredShape ShapeOf(const StoredList& stored, const Doing& doing) {
    const auto damaged = [&](std::string valueName) {
        ThrowDamaged(doing.store, doing.operation, doing.listName, std::move(valueName));
    };
    if (!stored.Record.empty()) {
        const auto parts = ReadRecordParts(stored.Record);
        if (!parts)
            damaged(kRecordName);
        return {ListForm::Record, parts, std::nullopt};
    }
    if (!stored.Seal.empty()) {
        const auto header = DecodeSealHeader(stored.Seal);
        if (!header)
            damaged(kSealName);
        // Every value of such a list was sealed, an empty one too.
        if (stored.Password.size() < kSealedValueBytes)
            damaged(kPassName);
        return {ListForm::SealedValues, std::nullopt, header};
    }
    // 3.02 stores no value longer than 255 bytes: a longer one is a sealed value whose seal is
    // gone, never a password or key of this form.
    if (stored.Password.size() > RecordValueMaxBytes)
        damaged(kPassName);
    for (int n = 1; n <= KeyCount; ++n)
        if (stored.Keys[n].size() > RecordValueMaxBytes)
            damaged(KeyValueName(n));
    return {};
}

// A list whose password is verified: the keys in plain text, the values as the value cipher
// leaves them (with their stamps, in the current form), and what its record is sealed with.
struct Verified {
    OpenList List;
    RecordContent Content;
    // Forms 2 and 3: the list's keys and header (for form 2 those its record will have: the salt,
    // parameters and list id are kept, so no second derivation is needed).
    std::shared_ptr<const RecordKeys> Keys;
    std::optional<RecordHeader> Header;
};

OpenList OpenedFrom(std::string_view password, const RecordContent& content) {
    OpenList list{SecretText(password), DerivedCipherParams(password), {}};
    for (int n = 1; n <= KeyCount; ++n)
        list.Keys[n] = DecryptWith(list.Params, content.Key(n).Value);
    return list;
}

// Checks password against the list as read; nothing when it is not the list's. Damage throws.
std::optional<Verified> Verify(const StoredList& stored, const StoredShape& shape,
                               std::string_view password, const KeyDeriver& derive,
                               const Doing& doing) {
    const auto damaged = [&](std::string valueName) {
        ThrowDamaged(doing.store, doing.operation, doing.listName, std::move(valueName));
    };
    Verified verified;
    const TCipherParams params = DerivedCipherParams(password);
    switch (shape.Form) {
    case ListForm::Unsealed:
        if (!PasswordMatches(password, stored.Password))
            return std::nullopt;
        verified.Content.Password.Value = stored.Password;
        for (int n = 1; n <= KeyCount; ++n)
            verified.Content.Key(n).Value = stored.Keys[n];
        break;
    case ListForm::SealedValues: {
        SecretKey master = Derived(derive, password, DerivationOf(*shape.Seal), doing);
        verified.Keys = KeysFrom(master, doing);
        const ListSeal seal(*shape.Seal, std::move(master));
        const auto pass = seal.Open(kPassName, stored.Password);
        if (!pass) {
            // Every key of such a list is sealed: one that opens shows the password right.
            if (seal.Open(KeyValueName(1), stored.Keys[1]))
                damaged(kPassName);
            return std::nullopt;
        }
        if (SecretText(DecryptWith(params, *pass)) != password)
            damaged(kPassName);
        verified.Content.Password.Value = *pass;
        for (int n = 1; n <= KeyCount; ++n) {
            auto value = seal.Open(KeyValueName(n), stored.Keys[n]);
            if (!value)
                damaged(KeyValueName(n));
            verified.Content.Key(n).Value = std::move(*value);
        }
        verified.Header =
            verified.Keys->HeaderFor(shape.Seal->Params, shape.Seal->Salt, shape.Seal->ListId);
        break;
    }
    case ListForm::Record: {
        const RecordHeader& header = shape.Record->Header;
        verified.Keys = KeysFrom(Derived(derive, password, DerivationOf(header), doing), doing);
        const std::string fold = Folded(doing.listName);
        if (!verified.Keys->CheckMatches(header)) {
            // A wrong password, unless the record opens under the header as these keys make it:
            // then only the stored check was changed.
            const RecordHeader own =
                verified.Keys->HeaderFor(header.Params, header.Salt, header.Id);
            if (verified.Keys->OpenUnder(own, stored.Record, fold))
                damaged(kRecordName);
            return std::nullopt;
        }
        auto content = verified.Keys->Open(stored.Record, fold);
        // The record must hold this very password, enciphered under itself.
        if (!content || SecretText(DecryptWith(params, content->Password.Value)) != password)
            damaged(kRecordName);
        verified.Content = std::move(*content);
        verified.Header = header;
        break;
    }
    }
    verified.List = OpenedFrom(password, verified.Content);
    return verified;
}

// The list changed between its read and its rewrite.
struct ChangedMeanwhile {};

bool SameValues(const StoredList& a, const StoredList& b) {
    if (a.Record != b.Record || a.Seal != b.Seal || a.Password != b.Password)
        return false;
    for (int n = 1; n <= KeyCount; ++n)
        if (a.Keys[n] != b.Keys[n])
            return false;
    return true;
}

// Writes a verified list of an earlier form as a record, in one transaction, while it is still
// as read (ChangedMeanwhile otherwise). The counts start at nought: nothing is known of when its
// values last changed.
HeldRecord Convert(KeyListStore& store, std::string_view listName, const StoredList& read,
                   Verified& verified, const SessionContext& context, const Doing& doing) {
    if (!verified.Keys) {
        const SealParams params = NewSealParams();
        const SealSalt salt = NewSalt();
        verified.Keys =
            KeysFrom(Derived(context.Derive, verified.List.Password, {params, salt}, doing), doing);
        verified.Header = verified.Keys->HeaderFor(params, salt, NewListId());
    }
    const std::string record =
        verified.Keys->Seal(*verified.Header, 1, Folded(listName), verified.Content);
    store.RewriteList(listName, KeyListStore::WhenGone::Refuse, kPassName,
                      [&](const StoredList& now) {
                          if (!SameValues(now, read))
                              throw ChangedMeanwhile{};
                          StoredList out;
                          out.Record = record;
                          return out;
                      });
    return {verified.Keys, record};
}

// Applies change to the record as the store holds it now and writes it sealed under sealWith and
// header (the held record's own when none), one more on its counter; returns the record written.
// The stored record must be the held one or a later write of the same header: one under another
// header (a password change elsewhere), in another form, or older than the held one, is another
// copy's list now (StaleListError); one that does not open although its header is the held one
// is damage.
std::string RewriteRecord(KeyListStore& store, std::string_view listName, const HeldRecord& held,
                          const std::string& reportedAs,
                          const std::function<void(RecordContent&)>& change,
                          const RecordKeys& sealWith, const RecordHeader* header) {
    const auto heldParts = ReadRecordParts(held.Bytes);
    if (!heldParts)
        throw std::logic_error("the session holds no record");
    const std::string fold = Folded(listName);
    const StoredList written = store.RewriteList(
        listName, KeyListStore::WhenGone::Refuse, reportedAs, [&](const StoredList& stored) {
            if (stored.Record.size() < RecordHeaderBytes ||
                stored.Record.compare(0, RecordHeaderBytes, held.Bytes, 0, RecordHeaderBytes) != 0)
                ThrowStale(store, listName, reportedAs);
            const auto parts = ReadRecordParts(stored.Record);
            if (!parts)
                ThrowDamaged(store, StoreOperation::Write, listName, kRecordName);
            if (parts->Counter < heldParts->Counter)
                ThrowStale(store, listName, reportedAs);
            auto content = held.Keys->Open(stored.Record, fold);
            if (!content)
                ThrowDamaged(store, StoreOperation::Write, listName, kRecordName);
            change(*content);
            StoredList out;
            out.Record =
                sealWith.Seal(header ? *header : parts->Header, parts->Counter + 1, fold, *content);
            return out;
        });
    return written.Record;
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
    if (!g_newSealParams)
        throw std::logic_error("no parameters for new seals: the program states them as it starts "
                               "(SetNewSealParams)");
    return *g_newSealParams;
}

void SetNewSealParams(const SealParams& params) {
    g_newSealParams = params;
}

OpenOutcome OpenStoredList(KeyListStore& store, std::string_view listName,
                           std::string_view password, const SessionContext& context,
                           const PutBackQuestion& ask) {
    const Doing doing{store, listName, StoreOperation::Read, kPassName};
    // A list of an earlier form that another copy rewrites between this read and this copy's
    // own rewrite is read again.
    for (int round = 0;; ++round) {
        const StoredList stored = store.ReadExistingList(listName);
        const StoredShape shape = ShapeOf(stored, doing);
        auto verified = Verify(stored, shape, password, context.Derive, doing);
        if (!verified)
            return {};
        if (context.Memory) {
            const SeenList seen{
                shape.Form, verified->Header ? std::optional(verified->Header->Id) : std::nullopt,
                shape.Record ? shape.Record->Counter : 0};
            const PutBack putBack = PutBackOf(context.Memory->Find(Folded(listName)), seen);
            if (putBack != PutBack::No && !(ask && ask(putBack)))
                return {OpenOutcome::Result::Declined, std::nullopt};
        }
        HeldRecord held;
        if (shape.Form == ListForm::Record) {
            held = {verified->Keys, stored.Record};
        } else {
            try {
                held = Convert(store, listName, stored, *verified, context, doing);
            } catch (const ChangedMeanwhile&) {
                if (round >= 2)
                    ThrowStale(store, listName, kPassName);
                continue;
            }
        }
        Remember(context, listName, held);
        return {OpenOutcome::Result::Opened, SessionList{std::move(verified->List), held}};
    }
}

std::optional<OpenList> PeekStoredList(KeyListStore& store, std::string_view listName,
                                       std::string_view password, const KeyDeriver& derive) {
    const Doing doing{store, listName, StoreOperation::Read, kPassName};
    const StoredList stored = store.ReadList(listName);
    auto verified = Verify(stored, ShapeOf(stored, doing), password, derive, doing);
    if (!verified)
        return std::nullopt;
    return std::move(verified->List);
}

SessionList ChangeListPassword(KeyListStore& store, std::string_view listName,
                               const SessionList& current, std::string_view newPassword,
                               const SessionContext& context) {
    const Doing doing{store, listName, StoreOperation::Write, kPassName};
    // Derived before the write lock is taken: the derivation takes a good part of a second.
    const SealParams sealParams = NewSealParams();
    const SealSalt salt = NewSalt();
    const auto keys =
        KeysFrom(Derived(context.Derive, newPassword, {sealParams, salt}, doing), doing);
    const auto heldParts = ReadRecordParts(current.Record.Bytes);
    const RecordHeader header =
        keys->HeaderFor(sealParams, salt, heldParts ? heldParts->Header.Id : NewListId());
    const TCipherParams params = DerivedCipherParams(newPassword);
    const MachineId machine = MachineOf(context);
    TKeySlots plain;
    // Every key enciphered anew, its count and stamp kept: only the password changed.
    const auto reencipher = [&](RecordContent& content) {
        for (int n = 1; n <= KeyCount; ++n) {
            plain[n] = DecryptWith(current.List.Params, content.Key(n).Value);
            content.Key(n).Value = EncryptWith(params, plain[n]);
        }
        content.Password = {EncryptWith(params, newPassword),
                            Restamped(content.Password.Stamp, context, machine)};
    };
    std::string record;
    if (current.Record) {
        record =
            RewriteRecord(store, listName, current.Record, kPassName, reencipher, *keys, &header);
    } else {
        // A first password: the list must still have none (and still be there: start-up made it).
        // Its keys (on later pages only, as a rule) are stored as typed, the cipher values of no
        // password leaving them as they are.
        const StoredList written = store.RewriteList(
            listName, KeyListStore::WhenGone::Refuse, kPassName, [&](const StoredList& stored) {
                if (ListAccessOf(stored) == ListAccess::PasswordSet)
                    ThrowStale(store, listName, kPassName);
                RecordContent content;
                for (int n = 1; n <= KeyCount; ++n) {
                    if (stored.Keys[n].size() > RecordValueMaxBytes)
                        ThrowDamaged(store, StoreOperation::Write, listName, KeyValueName(n));
                    content.Key(n).Value = stored.Keys[n];
                }
                reencipher(content);
                StoredList out;
                out.Record = keys->Seal(header, 1, Folded(listName), content);
                return out;
            });
        record = written.Record;
    }
    HeldRecord held{keys, record};
    Remember(context, listName, held);
    return {{SecretText(newPassword), params, std::move(plain)}, std::move(held)};
}

HeldRecord WriteListKey(KeyListStore& store, std::string_view listName,
                        const TSessionState& session, int number, std::string_view plainKey,
                        const SessionContext& context) {
    if (!session.Record)
        throw std::logic_error("a key is written only to a list with a password");
    const MachineId machine = MachineOf(context);
    HeldRecord held{session.Record.Keys, RewriteRecord(
                                             store, listName, session.Record, KeyValueName(number),
                                             [&](RecordContent& content) {
                                                 RecordValue& key = content.Key(number);
                                                 key = {EncryptWith(session.CipherParams, plainKey),
                                                        Restamped(key.Stamp, context, machine)};
                                             },
                                             *session.Record.Keys, nullptr)};
    Remember(context, listName, held);
    return held;
}

void DeleteStoredList(KeyListStore& store, std::string_view listName,
                      const SessionContext& context) {
    store.DeleteList(listName, context.Now);
    if (context.Memory)
        context.Memory->Forget(Folded(listName));
}

void WriteListsInForm(KeyListStore& store, const std::vector<std::string>& listNames,
                      std::string_view password, const TKeySlots& plainKeys, ListForm form) {
    const CipheredList enciphered = CipheredListOf(password, plainKeys);
    const SealParams params = NewSealParams();
    const SealSalt salt = NewSalt();
    std::optional<SecretKey> master;
    if (form != ListForm::Unsealed) {
        master = DeriveKey(password, {params, salt});
        if (!master)
            throw std::bad_alloc();
    }
    std::shared_ptr<const RecordKeys> keys;
    if (form == ListForm::Record)
        keys = KeysFrom(*master, {store, "", StoreOperation::Write, kPassName});
    for (const std::string& name : listNames) {
        if (form == ListForm::Unsealed) {
            store.WriteAllValues(name, enciphered.Password, enciphered.Keys);
            continue;
        }
        StoredList out;
        if (form == ListForm::Record) {
            RecordContent content;
            content.Password.Value = enciphered.Password;
            for (int n = 1; n <= KeyCount; ++n)
                content.Key(n).Value = enciphered.Keys[n];
            out.Record =
                keys->Seal(keys->HeaderFor(params, salt, NewListId()), 1, Folded(name), content);
        } else {
            const SealHeader header{params, salt, NewListId()};
            auto copy = SecretKey::Make([&](unsigned char* key) {
                std::copy(master->Bytes(), master->Bytes() + SecretKeyBytes, key);
                return true;
            });
            if (!copy)
                throw std::bad_alloc();
            const ListSeal seal(header, std::move(*copy));
            out.Seal = EncodeSealHeader(header);
            out.Password = seal.Seal(kPassName, enciphered.Password);
            for (int n = 1; n <= KeyCount; ++n)
                out.Keys[n] = seal.Seal(KeyValueName(n), enciphered.Keys[n]);
        }
        store.RewriteList(name, KeyListStore::WhenGone::Create, kPassName,
                          [&](const StoredList&) { return out; });
    }
}

void WriteListInForm(KeyListStore& store, std::string_view listName, std::string_view password,
                     const TKeySlots& plainKeys, ListForm form) {
    WriteListsInForm(store, {std::string(listName)}, password, plainKeys, form);
}
