// Names and values that could break out of their place: SQL text, paths, control characters,
// zero bytes, very long texts. Each is one opaque name or value, read back exactly, and nothing
// done to one list touches another.

#include "KeyListStore.h"
#include "StoreTestFolder.h"
#include "ValueCipher.h"
#include "reliability/StoreFiles.h"
#include "reliability/WorkerPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace worker_plan;

namespace {

class StoreHostileTest : public StoreFolderTest {
protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        store_ = std::make_unique<KeyListStore>(storePath());
    }
    void TearDown() override {
        store_.reset();
        StoreFolderTest::TearDown();
    }

    std::unique_ptr<KeyListStore> store_;
};

std::string Repeated(const std::string& piece, std::size_t length) {
    std::string out;
    while (out.size() < length)
        out += piece;
    out.resize(length);
    return out;
}

// Names whose letters differ only in case are one list, so none of these may fold to another.
std::vector<std::string> HostileNames() {
    std::string everyByteButZero;
    for (int b = 1; b < 256; ++b)
        everyByteButZero += static_cast<char>(b);
    return {
        "'",
        "\"",
        ";",
        "';",
        "name; DROP TABLE lists; --",
        "' OR '1'='1",
        "\") OR 1=1 --",
        "%",
        "_",
        "*",
        "\\",
        "\\\\server\\share\\",
        "SOFTWARE\\Orvandeks",
        "/",
        "/etc/passwd",
        "..",
        "../..",
        "./",
        "\t",
        "\r\n",
        "line\rbreak",
        "\x01\x02\x1F",
        "\x7F",
        std::string(1, '\0'),
        std::string("a\0b", 3),
        std::string("Victim\0", 7),
        "",
        " ",
        "   ",
        "Victim ",
        " Victim",
        Repeated(Cp("Я"), 10000),
        Repeated(store_files::AllBytes(), 10000),
        everyByteButZero,
        Cp("Ёлка"),
        Cp("ёлкa"), // a Latin "a" at the end
    };
}

TEST_F(StoreHostileTest, HostileListNamesAreOpaqueAndIsolated) {
    const auto victimKeys = [] {
        PlainList list{Password(0), {}};
        for (int n = 1; n <= KeyCount; ++n)
            list.Keys[n] = PlainKey(n, 0);
        return list;
    };
    StorePlainList(*store_, "Victim", victimKeys());
    store_->WriteLockStamp("Victim", "46000,5");
    const StoredList victim = store_->ReadList("Victim");

    // Every name gets every kind of write; each list holds what was written under its name.
    const std::vector<std::string> names = HostileNames();
    const auto keyOf = [](std::size_t i, int n) {
        return "list " + std::to_string(i) + " key " + std::to_string(n);
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        TKeySlots keys;
        for (int n = 1; n <= KeyCount; ++n)
            keys[n] = keyOf(i, n);
        store_->WriteAllValues(names[i], "password " + std::to_string(i), keys);
        store_->WriteKey(names[i], 40, names[i]);
        store_->WriteLockStamp(names[i], names[i]);
    }
    const auto expectWhole = [&](std::size_t i) {
        SCOPED_TRACE("name " + std::to_string(i));
        const StoredList list = store_->ReadList(names[i]);
        EXPECT_EQ(list.Password, "password " + std::to_string(i));
        for (int n = 1; n < KeyCount; ++n)
            EXPECT_EQ(list.Keys[n], keyOf(i, n));
        EXPECT_TRUE(list.Keys[40] == names[i]);
        EXPECT_TRUE(list.LockStamp == names[i]);
    };
    const auto expectVictim = [&] {
        const StoredList now = store_->ReadList("VICTIM");
        EXPECT_EQ(now.Password, victim.Password);
        EXPECT_EQ(now.LockStamp, victim.LockStamp);
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_EQ(now.Keys[n], victim.Keys[n]);
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        expectWhole(i);
    expectVictim();

    std::vector<std::string> expected = names;
    expected.push_back("Victim");
    const auto folded = [](std::vector<std::string> list) {
        for (auto& name : list)
            name = cp1251::Upper(name);
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_TRUE(folded(store_->ListNames()) == folded(expected));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFolder()),
                            std::filesystem::directory_iterator()),
              1); // no file was made from a name

    // Clearing or deleting one list leaves every other as it was.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("clearing and deleting name " + std::to_string(i));
        store_->ClearLockStamp(names[i]);
        EXPECT_EQ(store_->ReadAccessValues(names[i]).LockStamp, "");
        store_->DeleteList(names[i]);
        expected.erase(std::find(expected.begin(), expected.end(), names[i]));
        ASSERT_TRUE(folded(store_->ListNames()) == folded(expected));
        for (std::size_t j = i + 1; j < names.size(); ++j)
            expectWhole(j);
        expectVictim();
    }
}

// Keys and passwords of 255 characters holding every byte value, the zero byte among them,
// go through the value cipher and the sealed record and come back exactly. The store itself keeps
// longer values too (256 bytes), byte for byte, in the form of 3.02.
TEST_F(StoreHostileTest, LongValuesOfEveryByteSurviveTheCipherAndTheStore) {
    std::string nonZero255;
    for (int b = 1; b < 256; ++b)
        nonZero255 += static_cast<char>(b);
    const std::string all256 = store_files::AllBytes();
    const std::string withZero255 = all256.substr(0, 255);
    for (const std::string& password : {nonZero255, withZero255}) {
        SCOPED_TRACE("password of " + std::to_string(password.size()));
        PlainList list{password, {}};
        for (int n = 1; n <= KeyCount; ++n) {
            list.Keys[n] = n % 2 ? nonZero255 : withZero255;
            std::rotate(list.Keys[n].begin(), list.Keys[n].begin() + n, list.Keys[n].end());
        }
        StorePlainList(*store_, "L", list);
        const auto read = ReadPlainList(*store_, "L", password);
        ASSERT_TRUE(read.has_value());
        for (int n = 1; n <= KeyCount; ++n)
            EXPECT_TRUE(read->Keys[n] == list.Keys[n]) << "key " << n;
    }
    for (const std::string& value : {nonZero255, all256}) {
        SCOPED_TRACE("value of " + std::to_string(value.size()));
        const TCipherParams params = DerivedCipherParams(value);
        TKeySlots keys;
        keys[40] = EncryptWith(params, value);
        store_->WriteAllValues("Old", EncryptWith(params, value), keys);
        store_->WriteKey("Old", 7, EncryptWith(params, value));
        const StoredList stored = store_->ReadList("old");
        EXPECT_TRUE(DecryptWith(params, stored.Password) == value);
        EXPECT_TRUE(DecryptWith(params, stored.Keys[7]) == value);
        EXPECT_TRUE(DecryptWith(params, stored.Keys[40]) == value);
    }
}

} // namespace
