// The seal over a stored list: a copy of the file gives neither the password nor a key, a value
// that is damaged or moved is reported and never opened, and a list of 3.02 is sealed once, at
// its first opening, raising the store's version.
#include "ByteSumGuess.h"
#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListSeal.h"
#include "Password.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <functional>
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

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class SealTest : public StoreFolderTest {
public:
    // The list as the program makes it: a first password, then the keys one by one.
    void MakeList(KeyListStore& store, const std::string& name) {
        const SessionList first = ChangeListPassword(store, name, SessionList{}, kPassword);
        TSessionState session;
        session.CipherParams = first.List.Params;
        session.Seal = first.Seal;
        session.StoredPass = first.StoredPass;
        const TKeySlots keys = SomeKeys();
        for (int n = 1; n <= KeyCount; ++n)
            if (!keys[n].empty())
                WriteListKey(store, name, session, n, keys[n]);
    }

    void SetValue(const std::string& name, const char* value, std::string_view data) {
        RawDatabase(storePath())
            .Exec("UPDATE list_values SET data = X'" + Hex(data) + "' WHERE name = '" + value +
                  "' AND list_id = (SELECT id FROM lists WHERE fold = X'" +
                  Hex(cp1251::Upper(name)) + "')");
    }
};

TEST_F(SealTest, EveryValueIsSealedToOneLengthAndOpensWithThePassword) {
    {
        KeyListStore store(storePath());
        MakeList(store, kList);
        const StoredList stored = store.ReadList(kList);
        ASSERT_EQ(stored.Seal.size(), SealHeaderBytes);
        // Nonce, one block of 256 and the tag: no key's length shows, nor which slots are set.
        for (const std::string& value : stored.Keys)
            EXPECT_EQ(value.size(), SealNonceBytes + SealBlockBytes + SealTagBytes);
        EXPECT_EQ(stored.Password.size(), SealNonceBytes + SealBlockBytes + SealTagBytes);
        EXPECT_TRUE(stored.LockStamp.empty());
    }
    KeyListStore store(storePath());
    const auto opened = OpenStoredList(store, kList, kPassword);
    ASSERT_TRUE(opened);
    const TKeySlots keys = SomeKeys();
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(opened->List.Keys[n], keys[n]) << "key " << n;
    for (const std::string& wrong : {Cp("пароль1"), Cp("Пароль"), Cp("1Пароль"), std::string()})
        EXPECT_FALSE(OpenStoredList(store, kList, wrong)) << wrong;
    EXPECT_EQ(RawDatabase(storePath()).Column("PRAGMA user_version"),
              std::vector<std::string>{"2"});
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
        EXPECT_EQ(file.find(secret), std::string::npos) << Hex(secret);

    // The byte-sum search over every stored value of the copy.
    KeyListStore copy(storePath());
    const StoredList stored = copy.ReadList(kList);
    std::vector<std::string> values(stored.Keys.begin(), stored.Keys.end());
    values.push_back(stored.Password);
    for (const std::string& value : values) {
        // Every sum a password of the list's length can have.
        for (std::uint32_t sum = 0; sum <= 255 * kPassword.size(); ++sum) {
            const std::string plain = DecryptWith(ParamsOfByteSum(sum), value);
            for (const std::string& secret : secrets)
                ASSERT_EQ(plain.find(secret), std::string::npos) << "sum " << sum;
        }
    }
}

// A sealed value that is damaged, cut short, swapped with another slot's or moved in from
// another list (under the same password) does not open: the list is reported naming the value
// and no key comes out. A damaged "pass" is a wrong password, as the check cannot tell it from one.
TEST_F(SealTest, ADamagedOrMovedValueIsReportedNamingIt) {
    struct Case {
        const char* what;
        std::function<void(SealTest&, const StoredList& list, const StoredList& other)> damage;
        const char* reported; // nullptr: the password is refused
    };
    const auto flipped = [](std::string value, std::size_t at) {
        value[at] = static_cast<char>(value[at] ^ 0x01);
        return value;
    };
    const Case cases[] = {
        {"a bit of the nonce",
         [&](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K7", flipped(l.Keys[7], 3));
         },
         "k7"},
        {"a bit of the cipher text",
         [&](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K7", flipped(l.Keys[7], 100));
         },
         "k7"},
        {"a bit of the tag",
         [&](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K7", flipped(l.Keys[7], l.Keys[7].size() - 1));
         },
         "k7"},
        {"cut short",
         [](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K7", l.Keys[7].substr(0, l.Keys[7].size() - 16));
         },
         "k7"},
        {"emptied",
         [](SealTest& t, const StoredList&, const StoredList&) { t.SetValue(kList, "K7", ""); },
         "k7"},
        {"swapped with k8",
         [](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K7", l.Keys[8]);
             t.SetValue(kList, "K8", l.Keys[7]);
         },
         "k7"},
        {"moved from another list with the same password",
         [](SealTest& t, const StoredList&, const StoredList& o) {
             t.SetValue(kList, "K7", o.Keys[7]);
         },
         "k7"},
        {"the last key moved into the first",
         [](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "K1", l.Keys[40]);
         },
         "k1"},
        {"the header's list id",
         [&](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "SEAL", flipped(l.Seal, SealHeaderBytes - 1));
         },
         nullptr},
        {"the header cut short",
         [](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "SEAL", l.Seal.substr(0, 20));
         },
         "seal"},
        {"pass",
         [&](SealTest& t, const StoredList& l, const StoredList&) {
             t.SetValue(kList, "PASS", flipped(l.Password, 50));
         },
         nullptr},
        {"pass moved from another list",
         [](SealTest& t, const StoredList&, const StoredList& o) {
             t.SetValue(kList, "PASS", o.Password);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(storeFolder());
        StoredList list, other;
        {
            KeyListStore store(storePath());
            MakeList(store, kList);
            MakeList(store, "Other");
            list = store.ReadList(kList);
            other = store.ReadList("Other");
        }
        c.damage(*this, list, other);
        KeyListStore store(storePath());
        if (!c.reported) {
            EXPECT_FALSE(OpenStoredList(store, kList, kPassword));
            continue;
        }
        try {
            OpenStoredList(store, kList, kPassword);
            ADD_FAILURE() << "the list opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.Kind(), StoreErrorKind::SealBroken);
            EXPECT_EQ(error.Failure().valueName, c.reported);
            EXPECT_EQ(error.Failure().listName, kList);
        }
    }
}

// A store of 3.02 (version 1, no seal) opens; a list is sealed at its first opening with the
// right password, in one transaction, and the store becomes version 2, which 3.02 refuses as
// a newer format. A wrong password seals nothing; a second opening rewrites nothing.
TEST_F(SealTest, AListOf302IsSealedAtItsFirstOpening) {
    const TKeySlots keys = SomeKeys();
    {
        KeyListStore store(storePath());
        const SealedList enciphered = SealedListOf(kPassword, keys);
        store.WriteAllValues(kList, enciphered.Password, enciphered.Keys);
        store.WriteAllValues("Other", enciphered.Password, enciphered.Keys);
        store.WriteLockStamp(kList, "46000,5");
    }
    RawDatabase raw(storePath());
    EXPECT_EQ(raw.Column("PRAGMA user_version"), std::vector<std::string>{"1"});
    const std::string before = FileBytes(storePath());
    {
        KeyListStore store(storePath());
        EXPECT_FALSE(OpenStoredList(store, kList, Cp("неверный")));
    }
    EXPECT_EQ(FileBytes(storePath()), before);

    KeyListStore store(storePath());
    const auto opened = OpenStoredList(store, kList, kPassword);
    ASSERT_TRUE(opened);
    for (int n = 1; n <= KeyCount; ++n)
        EXPECT_EQ(opened->List.Keys[n], keys[n]) << "key " << n;
    const StoredList sealed = store.ReadList(kList);
    EXPECT_FALSE(sealed.Seal.empty());
    EXPECT_EQ(sealed.Password, opened->StoredPass);
    EXPECT_EQ(sealed.LockStamp, "46000,5");
    EXPECT_EQ(raw.Column("PRAGMA user_version"), std::vector<std::string>{"2"});
    // The other list stays as 3.02 wrote it until it is opened in turn.
    EXPECT_TRUE(store.ReadList("Other").Seal.empty());

    const auto again = OpenStoredList(store, kList, kPassword);
    ASSERT_TRUE(again);
    const StoredList after = store.ReadList(kList);
    EXPECT_EQ(after.Seal, sealed.Seal);
    EXPECT_EQ(after.Password, sealed.Password);

    // Nothing of the list's unsealed form is left in the file (its free pages included) once the
    // other list, which holds the same values unsealed, is gone.
    const TCipherParams params = DerivedCipherParams(kPassword);
    KeyListStore{storePath()}.DeleteList("Other");
    const std::string emptied = FileBytes(storePath());
    for (const std::string& key : keys) {
        if (!key.empty()) {
            EXPECT_EQ(emptied.find(EncryptWith(params, key)), std::string::npos);
        }
    }
    EXPECT_EQ(emptied.find(EncryptWith(params, kPassword)), std::string::npos);
}

// New lists are sealed with the standard parameters, which are stored with the list; a list
// opens with the parameters it was sealed with, whatever new lists get.
TEST_F(SealTest, TheParametersAreStoredWithTheList) {
    const SealParams fast = NewSealParams();
    SetNewSealParams(StandardSealParams);
    KeyListStore store(storePath());
    WriteSealedList(store, kList, kPassword, SomeKeys());
    SetNewSealParams(fast);
    const StoredList stored = store.ReadList(kList);
    const auto header = DecodeSealHeader(stored.Seal);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Params, StandardSealParams);
    EXPECT_GE(StandardSealParams.MemLimit, 64u << 20);
    // Layout: format 1, Argon2id, opslimit and memlimit little-endian, salt, list id.
    EXPECT_EQ(stored.Seal[0], 1);
    EXPECT_EQ(stored.Seal[1], crypto_pwhash_ALG_ARGON2ID13);
    EXPECT_EQ(static_cast<unsigned char>(stored.Seal[2]), StandardSealParams.OpsLimit);
    EXPECT_EQ(stored.Seal.substr(10, 8), std::string("\0\0\0\x04\0\0\0\0", 8));
    const auto opened = OpenStoredList(store, kList, kPassword);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Seal->Header().Params, StandardSealParams);
    EXPECT_EQ(opened->List.Keys[4], KeyText(4));
}

} // namespace
