// The seal over a stored list: a list is one record of whole blocks beside its lock stamp, a copy
// of the file gives neither the password nor a key, every write counts and stamps what it changed
// under a new nonce, and the lists of the two earlier forms open and are rewritten as records at
// their first opening, leaving none of their old bytes in the store's folder.
#include "ByteSumGuess.h"
#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListRecord.h"
#include "Password.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sodium.h>
#include <string>
#include <vector>

using store_files::FileBytes;
using store_files::RawDatabase;

namespace {

const std::string kPassword = Cp("Пароль1");
const std::string kList = Cp("Банк");

std::string KeyText(int n) {
    return Cp("КЛЮЧ-") + std::to_string(n * 111);
}

TKeySlots SomeKeys() {
    TKeySlots keys;
    for (int n = 1; n <= KeyCount; n += 3)
        keys[n] = KeyText(n);
    keys[40] = std::string(255, 'z'); // the longest key
    return keys;
}

// Every file in the folder, whole.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.emplace_back(entry.path().filename().string(), FileBytes(entry.path().string()));
    return files;
}

class SealTest : public StoreFolderTest {
public:
    SessionContext Context(std::uint64_t now = 1700000000) const {
        SessionContext context;
        context.Memory.emplace(folder_ + "/state/orvandeks/lists-seen");
        context.Now = now;
        return context;
    }

    // The list as the program makes it: a first password, then the keys one by one.
    SessionList MakeList(KeyListStore& store, const std::string& name,
                         const TKeySlots& keys = SomeKeys()) {
        store.ReadList(name);
        SessionList list = ChangeListPassword(store, name, SessionList{}, kPassword, Context());
        TSessionState session;
        session.CipherParams = list.List.Params;
        session.Record = list.Record;
        for (int n = 1; n <= KeyCount; ++n)
            if (!keys[n].empty())
                session.Record = WriteListKey(store, name, session, n, keys[n], Context());
        list.Record = session.Record;
        return list;
    }

    OpenOutcome Open(KeyListStore& store, const std::string& password,
                     const std::string& name = kList) {
        return OpenStoredList(store, name, password, Context(), {});
    }
};

TEST_F(SealTest, AListIsOneRecordOfWholeBlocksAndOpensWithThePassword) {
    {
        KeyListStore store(storePath());
        MakeList(store, kList);
        store.WriteLockStamp(kList, "46000,5");
    }
    // The record and the lock stamp, nothing else.
    EXPECT_EQ(RawDatabase(storePath()).Column("SELECT name FROM list_values ORDER BY name"),
              (std::vector<std::string>{"KEY1", "RECORD"}));
    EXPECT_EQ(RawDatabase(storePath()).Column("PRAGMA user_version"),
              std::vector<std::string>{"3"});
    KeyListStore store(storePath());
    const StoredList stored = store.ReadList(kList);
    EXPECT_EQ((stored.Record.size() - RecordPrefixBytes - SealTagBytes) % RecordBlockBytes, 0u);
    const auto opened = Open(store, kPassword);
    ASSERT_TRUE(opened.List);
    const TKeySlots keys = SomeKeys();
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(opened.List->List.Keys[n], keys[n]) << "key " << n;
    EXPECT_EQ(opened.List->Record.Bytes, stored.Record);
    for (const std::string& wrong : {Cp("пароль1"), Cp("Пароль"), Cp("1Пароль"), std::string()})
        EXPECT_EQ(Open(store, wrong).Result, OpenOutcome::Result::WrongPassword) << wrong;
    // Opening a record writes nothing.
    EXPECT_EQ(store.ReadList(kList).Record, stored.Record);
}

// The record's size shows how many blocks the list's values fill, nothing finer: forty keys of 16
// bytes fit in 1.5 KB.
TEST_F(SealTest, ARecordTakesWholeBlocksOnly) {
    KeyListStore store(storePath());
    TKeySlots full;
    for (int n = 1; n <= KeyCount; ++n)
        full[n] = std::string(16, static_cast<char>('A' + n % 26));
    TKeySlots one;
    one[1] = "x";
    TKeySlots other;
    other[40] = "yyyyyyyyyyyyyyyyyyyyyyyyyy";
    MakeList(store, "Full", full);
    MakeList(store, "One", one);
    MakeList(store, "Other", other);
    const std::size_t fullSize = store.ReadList("Full").Record.size();
    EXPECT_LE(fullSize, 1536u);
    std::printf("a record of forty 16-byte keys: %zu bytes, %zu-byte blocks\n", fullSize,
                RecordBlockBytes);
    EXPECT_EQ(store.ReadList("One").Record.size(), store.ReadList("Other").Record.size());
}

// A copy of the file holds neither the password nor a key: not in its bytes, not in the value
// cipher's form, and the byte-sum search that opens a list of 3.02 finds nothing in it.
TEST_F(SealTest, ACopyGivesNeitherThePasswordNorAKey) {
    {
        KeyListStore store(storePath());
        MakeList(store, kList);
        store.WriteLockStamp(kList, "46000,5");
    }
    const std::string file = FileBytes(storePath());
    const TCipherParams params = DerivedCipherParams(kPassword);
    const TKeySlots keys = SomeKeys();
    std::vector<std::string> secrets = {kPassword, EncryptWith(params, kPassword)};
    for (const std::string& key : keys) {
        if (!key.empty()) {
            secrets.push_back(key);
            secrets.push_back(EncryptWith(params, key));
        }
    }
    for (const std::string& secret : secrets)
        EXPECT_EQ(file.find(secret), std::string::npos);

    // The byte-sum search over the stored record, every part of it.
    KeyListStore copy(storePath());
    const std::string record = copy.ReadList(kList).Record;
    for (std::uint32_t sum = 0; sum <= 255 * kPassword.size(); ++sum) {
        const std::string plain = DecryptWith(ParamsOfByteSum(sum), record);
        for (const std::string& secret : secrets)
            ASSERT_EQ(plain.find(secret), std::string::npos) << "sum " << sum;
    }
}

// Every write raises the write counter by one under a nonce of its own, and counts and stamps
// what it changed with the moment and this machine: a key write its slot, a password change the
// password only (the keys, enciphered anew, keep theirs).
TEST_F(SealTest, EveryWriteCountsAndStampsWhatItChanged) {
    KeyListStore store(storePath());
    store.ReadList(kList);
    const SessionList first =
        ChangeListPassword(store, kList, SessionList{}, kPassword, Context(1000));
    const MachineId machine = Context().Memory->Machine();
    ASSERT_NE(machine, MachineId{});
    TSessionState session;
    session.CipherParams = first.List.Params;
    session.Record = first.Record;
    const auto contentOf = [&](const HeldRecord& held) {
        return held.Keys->Open(held.Bytes, cp1251::Upper(kList)).value();
    };
    const auto counterOf = [](const HeldRecord& held) {
        return ReadRecordParts(held.Bytes).value().Counter;
    };
    const auto nonceOf = [](const HeldRecord& held) {
        return held.Bytes.substr(RecordHeaderBytes + RecordCounterBytes, SealNonceBytes);
    };
    EXPECT_EQ(counterOf(session.Record), 1u);
    EXPECT_EQ(contentOf(session.Record).Password.Stamp, (ChangeStamp{1, 1000, machine}));

    std::vector<std::string> nonces{nonceOf(session.Record)};
    for (const auto& [number, at] : {std::pair{7, 2000}, {7, 3000}, {9, 4000}}) {
        session.Record = WriteListKey(store, kList, session, number, "key", Context(at));
        nonces.push_back(nonceOf(session.Record));
    }
    EXPECT_EQ(counterOf(session.Record), 4u);
    RecordContent content = contentOf(session.Record);
    EXPECT_EQ(content.Key(7).Stamp, (ChangeStamp{2, 3000, machine}));
    EXPECT_EQ(content.Key(9).Stamp, (ChangeStamp{1, 4000, machine}));
    EXPECT_EQ(content.Key(8).Stamp, ChangeStamp{});
    EXPECT_EQ(content.Password.Stamp, (ChangeStamp{1, 1000, machine}));

    SessionList current{{SecretText(kPassword), session.CipherParams, {}}, session.Record};
    const SessionList changed = ChangeListPassword(store, kList, current, "new", Context(5000));
    nonces.push_back(nonceOf(changed.Record));
    EXPECT_EQ(counterOf(changed.Record), 5u);
    content = contentOf(changed.Record);
    EXPECT_EQ(content.Password.Stamp, (ChangeStamp{2, 5000, machine}));
    EXPECT_EQ(content.Key(7).Stamp, (ChangeStamp{2, 3000, machine}));
    EXPECT_EQ(DecryptWith(changed.List.Params, content.Key(7).Value), "key");

    for (const std::string& nonce : nonces)
        EXPECT_NE(nonce, std::string(SealNonceBytes, '\0'));
    std::sort(nonces.begin(), nonces.end());
    EXPECT_EQ(std::unique(nonces.begin(), nonces.end()), nonces.end());
}

// Lists of 3.02 and of the values sealed one by one open as they always did and are rewritten
// as a record at their first opening with the right password, in one transaction, raising the
// store's version; a wrong password rewrites nothing, and neither does a second opening. After
// the rewrite no file in the store's folder holds any of the earlier form's bytes: the old rows
// are overwritten (secure_delete) and the rollback journal that held them is deleted with the
// commit.
TEST_F(SealTest, ListsOfEarlierFormsAreRewrittenAsARecordAtTheirFirstOpening) {
    const TKeySlots keys = SomeKeys();
    for (const ListForm form : {ListForm::Unsealed, ListForm::SealedValues}) {
        SCOPED_TRACE(static_cast<int>(form));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        {
            KeyListStore store(storePath());
            WriteListInForm(store, kList, kPassword, keys, form);
            store.WriteLockStamp(kList, "46000,5");
        }
        const StoredList old = KeyListStore(storePath()).ReadList(kList);
        const std::string version = form == ListForm::Unsealed ? "1" : "2";
        EXPECT_EQ(RawDatabase(storePath()).Column("PRAGMA user_version"),
                  std::vector<std::string>{version});
        const std::string before = FileBytes(storePath());
        {
            KeyListStore store(storePath());
            EXPECT_EQ(Open(store, Cp("неверный")).Result, OpenOutcome::Result::WrongPassword);
        }
        EXPECT_TRUE(FileBytes(storePath()) == before) << "a wrong password changed the store";

        KeyListStore store(storePath());
        const auto opened = Open(store, kPassword);
        ASSERT_TRUE(opened.List);
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(opened.List->List.Keys[n], keys[n]) << "key " << n;
        const StoredList rewritten = store.ReadList(kList);
        EXPECT_EQ(rewritten.Record, opened.List->Record.Bytes);
        EXPECT_TRUE(rewritten.Seal.empty() && rewritten.Password.empty());
        EXPECT_EQ(rewritten.LockStamp, "46000,5");
        EXPECT_EQ(RawDatabase(storePath()).Column("PRAGMA user_version"),
                  std::vector<std::string>{"3"});
        const auto parts = ReadRecordParts(rewritten.Record).value();
        EXPECT_EQ(parts.Counter, 1u);
        if (form == ListForm::SealedValues) {
            // The same list: its id is kept.
            EXPECT_EQ(parts.Header.Id, DecodeSealHeader(old.Seal)->ListId);
        }
        // What it was, where a later merge looks: nothing counted yet.
        const RecordContent content =
            opened.List->Record.Keys->Open(rewritten.Record, cp1251::Upper(kList)).value();
        for (const RecordValue& key : content.Keys)
            EXPECT_EQ(key.Stamp.Count, 0u);

        EXPECT_EQ(Open(store, kPassword).List->Record.Bytes, rewritten.Record);

        std::vector<std::string> oldBytes = {old.Password, old.Seal};
        for (const std::string& key : old.Keys)
            if (key.size() >= 4)
                oldBytes.push_back(key);
        std::size_t filesSearched = 0;
        for (const auto& [name, bytes] : FilesIn(storeFolder())) {
            ++filesSearched;
            for (const std::string& value : oldBytes) {
                if (!value.empty()) {
                    EXPECT_EQ(bytes.find(value), std::string::npos) << "in " << name;
                }
            }
        }
        EXPECT_EQ(filesSearched, 1u) << "a file besides the store was left in its folder";
    }
}

// New lists are sealed with the standard parameters, which are stored with the list; a list opens
// with the parameters it was sealed with, whatever new lists get.
TEST_F(SealTest, TheParametersAreStoredWithTheList) {
    const SealParams fast = NewSealParams();
    SetNewSealParams(StandardSealParams);
    KeyListStore store(storePath());
    WriteListInForm(store, kList, kPassword, SomeKeys());
    SetNewSealParams(fast);
    const StoredList stored = store.ReadList(kList);
    const auto parts = ReadRecordParts(stored.Record);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->Header.Params, StandardSealParams);
    EXPECT_GE(StandardSealParams.MemLimit, 64u << 20);
    // Layout: format 3, Argon2id, opslimit and memlimit little-endian.
    EXPECT_EQ(stored.Record[0], 3);
    EXPECT_EQ(stored.Record[1], crypto_pwhash_ALG_ARGON2ID13);
    EXPECT_EQ(static_cast<unsigned char>(stored.Record[2]), StandardSealParams.OpsLimit);
    EXPECT_EQ(stored.Record.substr(10, 8), std::string("\0\0\0\x04\0\0\0\0", 8));
    const auto opened = Open(store, kPassword);
    ASSERT_TRUE(opened.List);
    EXPECT_EQ(opened.List->List.Keys[4], KeyText(4));
}

} // namespace
