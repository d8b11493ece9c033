// The sealed record of a list, byte by byte: a known answer for a fixed key, nonce and record
// (computed apart from this code, with Python's hashlib and PyNaCl from the layout in
// ARCHITECTURE.md), the bounds of a stored header, the checks of every length, count and index
// of the content, the associated data that binds a record to its header, counter and name, and a
// nonce that is new at every write.
#include "Cp1251.h"
#include "KeyDerivation.h"
#include "ListRecord.h"
#include "reliability/StoreFiles.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The bytes first, first + 1, ...
template <std::size_t N> std::array<unsigned char, N> Counting(unsigned char first) {
    std::array<unsigned char, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// The keys of a master key of the bytes 0..31.
RecordKeys FixedKeys(unsigned char first = 0) {
    const auto master = SecretKey::Make([first](unsigned char* key) {
        for (std::size_t i = 0; i < SecretKeyBytes; ++i)
            key[i] = static_cast<unsigned char>(first + i);
        return true;
    });
    return std::move(RecordKeys::FromMaster(master.value()).value());
}

const MachineId kMachine1 = Counting<MachineIdBytes>(0xA0);
const MachineId kMachine2 = Counting<MachineIdBytes>(0xB0);
const SealParams kParams{3, 8192};

RecordContent KnownContent() {
    RecordContent content;
    content.Password = {"\x01\x02\x03", {1, 1700000000, kMachine1}};
    content.Key(1) = {"first", {2, 1700000100, kMachine2}};
    content.Key(7) = {"seven", {}};
    content.Key(40) = {std::string(20, '\x5A'), {1, 1700000200, kMachine1}};
    return content;
}

const std::string kKnownName = "\xC1\xC0\xCD\xCA"; // "БАНК" in cp1251, as the store folds it

TEST(RecordFormat, AFixedKeyNonceAndRecordGiveKnownBytes) {
    const RecordKeys keys = FixedKeys();
    const RecordHeader header =
        keys.HeaderFor(kParams, Counting<SealSaltBytes>(0x10), Counting<SealListIdBytes>(0x20));
    ASSERT_EQ(Cp("БАНК"), kKnownName);
    EXPECT_EQ(Hex(EncodeRecordContent(KnownContent())),
              "0102a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf030102030180e2cf"
              "aa060005666972737402e4e2cfaa06010000000000000000000005736576656e00000000000000000000"
              "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
              "00000000000000000000000000145a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a01c8e3cfaa0600");
    const auto nonce = Counting<SealNonceBytes>(0x40);
    const std::string record =
        keys.SealWithNonce(header, 7, kKnownName, KnownContent(), nonce.data());
    EXPECT_EQ(Hex(record),
              "030203000000000000000020000000000000101112131415161718191a1b1c1d1e1f202122232425"
              "262728292a2b2c2d2e2f337eba13ee9acbe025833e5941791b0b0700000000000000404142434445"
              "464748494a4b4c4d4e4f5051525354555657e398ce06c0fe3e7677d0530c51b1ad586cd636e73587"
              "8c6c603069bde088b543063830599d20d9c0b8a6e7ebfb052f3b862dea77128b278a9cab3e45e044"
              "d6b38ca20af8d893476088b6bcfdebfa3f0abc0774b8e7659dd5f1c2e5b13acb1250baa9cdf029d3"
              "2e05b4d37db2eaaecb5d237db615b60a6a4ec62b933899e34c81e9b5f67222df63b40276fd714e3a"
              "45d08bc95b9a79b2f960132bd9c5e7c956a186fcb96d4100fa7b09c1c62153711f4277f522b76b75"
              "8bfbfa52efca2e46f113124459fa88f5575da58372bbc74108eb4e1b13f4558ba1ba37eef700302b"
              "9c501d317753176fba2d732c56e48c6572bc0345f7efa1637ecb8e59f57ec43b957c69458d6b17e5"
              "826d85d81bf4db85ee77");
    const auto parts = ReadRecordParts(record);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->Header, header);
    EXPECT_EQ(parts->Counter, 7u);
    EXPECT_TRUE(keys.CheckMatches(parts->Header));
    EXPECT_EQ(keys.Open(record, kKnownName), KnownContent());
}

// The record opens only as it was written: under its own header, counter and list name, with its
// own bytes. Every single byte changed (header, counter, nonce, sealed content, tag), another
// name, another key: it does not open.
TEST(RecordFormat, ARecordOpensOnlyUnderItsOwnHeaderCounterAndName) {
    const RecordKeys keys = FixedKeys();
    const RecordHeader header =
        keys.HeaderFor(kParams, Counting<SealSaltBytes>(0x10), Counting<SealListIdBytes>(0x20));
    const std::string record = keys.Seal(header, 41, kKnownName, KnownContent());
    ASSERT_TRUE(keys.Open(record, kKnownName));
    for (std::size_t at = 0; at < record.size(); ++at) {
        std::string changed = record;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        ASSERT_FALSE(keys.Open(changed, kKnownName)) << "byte " << at;
    }
    for (const std::string& name : {Cp("банк"), Cp("БАНКИ"), Cp("БАН"), std::string(), Cp("Банк")})
        EXPECT_FALSE(keys.Open(record, name)) << cp1251::ToUtf8(name);
    EXPECT_FALSE(FixedKeys(1).Open(record, kKnownName));
    // The counter is part of the associated data: a record written at 41 does not open as 42.
    std::string renumbered = record;
    renumbered[RecordHeaderBytes] = 42;
    EXPECT_FALSE(keys.Open(renumbered, kKnownName));
}

// The key check covers the header's first fifty bytes: any of them changed, or other keys, and it
// no longer matches; the check itself changed does not match either.
TEST(RecordFormat, TheKeyCheckTellsTheKeysAndCoversTheHeader) {
    const RecordKeys keys = FixedKeys();
    const RecordHeader header =
        keys.HeaderFor(kParams, Counting<SealSaltBytes>(0x10), Counting<SealListIdBytes>(0x20));
    EXPECT_TRUE(keys.CheckMatches(header));
    EXPECT_FALSE(FixedKeys(1).CheckMatches(header));
    const std::string encoded = EncodeRecordHeader(header);
    for (std::size_t at = 2; at < RecordHeaderBytes; ++at) {
        std::string changed = encoded;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        const auto decoded = DecodeRecordHeader(changed);
        if (decoded) {
            EXPECT_FALSE(keys.CheckMatches(*decoded)) << "byte " << at;
        }
    }
}

// What a stored header may ask for: at least libsodium's least, at most four times what this
// build writes. A header beyond it, or not of this form, does not read at all, so no derivation
// is ever tried with it.
TEST(RecordFormat, AHeaderReadsOnlyWithinItsBounds) {
    const std::uint64_t leastOps = crypto_pwhash_argon2id_OPSLIMIT_MIN;
    const std::uint64_t leastMemory = crypto_pwhash_argon2id_MEMLIMIT_MIN;
    const struct {
        const char* what;
        SealParams params;
        bool reads;
    } cases[] = {
        {"the standard parameters", StandardSealParams, true},
        {"the least of both", {leastOps, leastMemory}, true},
        {"the most of both", {40, 256ull << 20}, true},
        {"one pass too few", {leastOps - 1, leastMemory}, false},
        {"one pass too many", {41, leastMemory}, false},
        {"2^32-1 passes", {0xFFFFFFFFull, 64ull << 20}, false},
        {"2^64-1 passes", {~0ull, 64ull << 20}, false},
        {"a byte too little memory", {leastOps, leastMemory - 1}, false},
        {"a byte too much memory", {leastOps, (256ull << 20) + 1}, false},
        {"1 GiB", {leastOps, 1ull << 30}, false},
        {"no memory at all", {leastOps, 0}, false},
    };
    ASSERT_EQ(MaxStoredOpsLimit, 40u);
    ASSERT_EQ(MaxStoredMemLimit, 256ull << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordHeader header{
            c.params, Counting<SealSaltBytes>(1), Counting<SealListIdBytes>(2), {}};
        const std::string encoded = EncodeRecordHeader(header);
        ASSERT_EQ(encoded.size(), RecordHeaderBytes);
        EXPECT_EQ(DecodeRecordHeader(encoded).has_value(), c.reads);
        EXPECT_EQ(ParamsInBounds(c.params), c.reads);
        if (!c.reads) {
            EXPECT_FALSE(DeriveKey("password", DerivationOf(header)));
        }
    }
    const std::string good = EncodeRecordHeader({kParams, {}, {}, {}});
    const struct {
        const char* what;
        std::string bytes;
    } shapes[] = {
        {"one byte short", good.substr(0, RecordHeaderBytes - 1)},
        {"one byte long", good + '\0'},
        {"format 2", std::string(1, '\x02') + good.substr(1)},
        {"format 4", std::string(1, '\x04') + good.substr(1)},
        {"Argon2i", good.substr(0, 1) + '\x01' + good.substr(2)},
    };
    for (const auto& shape : shapes)
        EXPECT_FALSE(DecodeRecordHeader(shape.bytes)) << shape.what;
    // A record's length is the prefix, whole blocks and the tag, or it is no record.
    const RecordKeys keys = FixedKeys();
    const std::string record = keys.Seal(keys.HeaderFor(kParams, {}, {}), 1, "L", KnownContent());
    EXPECT_TRUE(ReadRecordParts(record));
    for (const std::size_t length : {std::size_t{0}, RecordHeaderBytes, RecordPrefixBytes,
                                     record.size() - 1, RecordPrefixBytes + SealTagBytes})
        EXPECT_FALSE(ReadRecordParts(record.substr(0, length))) << length;
    EXPECT_FALSE(ReadRecordParts(record + std::string(RecordBlockBytes - 1, '\0')));
}

// Two writes of the same content never share a nonce, and none is the nonce of nothing.
TEST(RecordFormat, EveryWriteHasANonceOfItsOwn) {
    const RecordKeys keys = FixedKeys();
    const RecordHeader header = keys.HeaderFor(kParams, {}, {});
    std::vector<std::string> nonces;
    for (int write = 0; write < 50; ++write) {
        const std::string record = keys.Seal(header, 1, "L", KnownContent());
        nonces.push_back(record.substr(RecordHeaderBytes + RecordCounterBytes, SealNonceBytes));
        ASSERT_NE(nonces.back(), std::string(SealNonceBytes, '\0'));
    }
    std::sort(nonces.begin(), nonces.end());
    EXPECT_EQ(std::unique(nonces.begin(), nonces.end()), nonces.end());
}

// The content's every length, count and index is checked: a content that breaks any of them, is
// cut anywhere or has a byte left over does not read.
TEST(RecordFormat, ContentReadsOnlyWhenEveryPartFits) {
    const std::string good = EncodeRecordContent(KnownContent());
    ASSERT_EQ(DecodeRecordContent(good), KnownContent());
    for (std::size_t length = 0; length < good.size(); ++length)
        ASSERT_FALSE(DecodeRecordContent(good.substr(0, length))) << "cut to " << length;

    // Built from parts: layout, machines, password, then forty slots of "value, count" each.
    const std::string machine1(reinterpret_cast<const char*>(kMachine1.data()), MachineIdBytes);
    const auto emptySlots = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::string("\x00\x00", 2);
        return out;
    };
    const std::string noMachines = std::string("\x01\x00", 2);
    const std::string password = std::string("\x01P\x00", 3);
    const struct {
        const char* what;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"the least content", noMachines + password + emptySlots(40), true},
        {"a byte left over", noMachines + password + emptySlots(40) + '\0', false},
        {"39 slots", noMachines + password + emptySlots(39), false},
        {"layout 2", std::string("\x02\x00", 2) + password + emptySlots(40), false},
        {"layout 0", std::string("\x00\x00", 2) + password + emptySlots(40), false},
        {"a machine named that is not there",
         noMachines + std::string("\x01P\x01\x05\x00", 5) + emptySlots(40), false},
        {"a machine index past the table",
         std::string("\x01\x01", 2) + machine1 + std::string("\x01P\x01\x05\x01", 5) +
             emptySlots(40),
         false},
        {"the one machine named",
         std::string("\x01\x01", 2) + machine1 + std::string("\x01P\x01\x05\x00", 5) +
             emptySlots(40),
         true},
        {"one machine twice",
         std::string("\x01\x02", 2) + machine1 + machine1 + std::string("\x01P\x01\x05\x00", 5) +
             emptySlots(40),
         false},
        {"a machine of zeros first, then another",
         std::string("\x01\x02", 2) + std::string(MachineIdBytes, '\0') + machine1 +
             std::string("\x01P\x01\x05\x00", 5) + std::string("\x00\x01\x05\x01", 4) +
             emptySlots(39),
         true},
        {"more machines counted than given", std::string("\x01\x03", 2) + machine1, false},
        {"a value of 256 bytes",
         noMachines + std::string("\x80\x02", 2) + std::string(256, 'x') + '\0' + emptySlots(40),
         false},
        {"a value of 255 bytes",
         noMachines + std::string("\xFF\x01", 2) + std::string(255, 'x') + '\0' + emptySlots(40),
         true},
        {"a length past the end", noMachines + std::string("\x7FP", 2), false},
        {"a length spelt with a needless byte",
         noMachines + std::string("\x81\x00P\x00", 4) + emptySlots(40), false},
        {"a count beyond 64 bits",
         noMachines + std::string("\x01P", 2) + std::string(10, '\xFF') + '\x01' + emptySlots(40),
         false},
        {"a count without its time", noMachines + std::string("\x01P\x01", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeRecordContent(c.bytes).has_value(), c.reads) << c.what;

    // Nothing the program makes is longer than 255 bytes a value; a longer one is not written.
    RecordContent tooLong;
    tooLong.Key(3).Value = std::string(256, 'x');
    EXPECT_THROW(EncodeRecordContent(tooLong), std::length_error);
}

// Counts and times of every size go through whole; each machine is written once, however many
// values it stamped.
TEST(RecordFormat, StampsOfEverySizeComeBackWhole) {
    RecordContent content;
    const std::uint64_t sizes[] = {0, 1, 127, 128, 16383, 16384, 1ull << 32, ~0ull};
    int n = 1;
    for (const std::uint64_t count : sizes) {
        for (const std::uint64_t time : sizes) {
            if (n > KeyCount)
                break;
            content.Key(n++) = {"k", {count, count ? time : 0, count % 2 ? kMachine1 : kMachine2}};
        }
    }
    for (RecordValue& key : content.Keys)
        if (key.Stamp.Count == 0)
            key.Stamp.Machine = {};
    const std::string encoded = EncodeRecordContent(content);
    EXPECT_EQ(DecodeRecordContent(encoded), content);
    EXPECT_EQ(static_cast<unsigned char>(encoded[1]), 2u); // two machines
}

} // namespace
