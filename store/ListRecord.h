#pragma once
// The current stored form of a list with a password: one sealed record ("record") holding the
// whole list. Its header (in clear) gives how the key is derived from the password and a short
// key check that tells a wrong password from a damaged record without opening it; the list's
// password and forty keys (each as the value cipher leaves it) with the change count, time and
// machine of each are serialised, padded to whole blocks and sealed with XChaCha20-Poly1305. The
// associated data binds the record to its header, its write counter and the list's folded name,
// so a record opens only as written, in its own list. libsodium does all of the cryptography;
// the layout is in ARCHITECTURE.md, "The stored format".
//
//   header   66 bytes: format 3, algorithm, opslimit, memlimit, salt, list id, key check
//   counter  8 bytes, little-endian: 1 at the first write, one more at every write
//   nonce    24 bytes, random at every write
//   sealed   the padded content (RecordContent) + tag (16 bytes)

#include "KeyDerivation.h"
#include "KeySlots.h"
#include "ListSeal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr unsigned char RecordFormat = 3;
constexpr std::size_t RecordKeyCheckBytes = 16;
// The part of the header the key check is computed over: all of it but the check itself.
constexpr std::size_t RecordCheckedBytes = 1 + 1 + 8 + 8 + SealSaltBytes + SealListIdBytes;
constexpr std::size_t RecordHeaderBytes = RecordCheckedBytes + RecordKeyCheckBytes;
constexpr std::size_t RecordCounterBytes = 8;
// Header, counter and nonce: what comes before the sealed content.
constexpr std::size_t RecordPrefixBytes = RecordHeaderBytes + RecordCounterBytes + SealNonceBytes;
// The content is padded to a whole number of these (sodium_pad).
constexpr std::size_t RecordBlockBytes = 256;
// The layout of the content, its first byte.
constexpr unsigned char RecordLayout = 1;
// The longest value a slot or the password holds (the value cipher keeps 255 bytes).
constexpr std::size_t RecordValueMaxBytes = 255;

constexpr std::size_t MachineIdBytes = 16;
using MachineId = std::array<unsigned char, MachineIdBytes>;
using ListId = std::array<unsigned char, SealListIdBytes>;
using KeyCheck = std::array<unsigned char, RecordKeyCheckBytes>;

struct RecordHeader {
    SealParams Params;
    SealSalt Salt{};
    // Random, made at the list's first seal and kept through password changes.
    ListId Id{};
    KeyCheck Check{};
    bool operator==(const RecordHeader&) const = default;
};

std::string EncodeRecordHeader(const RecordHeader& header);
// Nothing unless the bytes are a header of this form (length, format, algorithm) with its
// parameters in bounds (ParamsInBounds).
std::optional<RecordHeader> DecodeRecordHeader(std::string_view bytes);
KeyDerivation DerivationOf(const RecordHeader& header);

// When and where a value last changed, and how often it has: what a later merge of two copies of
// a list goes by. Time and machine mean something only once the count is above zero.
struct ChangeStamp {
    std::uint64_t Count = 0;
    std::uint64_t Time = 0; // Unix seconds
    MachineId Machine{};
    bool operator==(const ChangeStamp&) const = default;
};

struct RecordValue {
    std::string Value; // as the value cipher leaves it
    ChangeStamp Stamp;
    bool operator==(const RecordValue&) const = default;
};

// What a record seals: the list's password, enciphered under itself, and its forty keys.
struct RecordContent {
    RecordValue Password;
    std::array<RecordValue, KeyCount> Keys{};
    RecordValue& Key(int number) { return Keys.at(static_cast<std::size_t>(number - 1)); }
    const RecordValue& Key(int number) const {
        return Keys.at(static_cast<std::size_t>(number - 1));
    }
    bool operator==(const RecordContent&) const = default;
};

// The content serialised (before padding): the layout byte, the machines named by the stamps
// (each once, in the order they are first named), the password and the forty slots. Throws
// std::length_error for a value longer than RecordValueMaxBytes, which nothing of the program
// makes.
std::string EncodeRecordContent(const RecordContent& content);
// Nothing unless the bytes are exactly one content of this layout: every length, count and index
// within bounds, nothing read past the end, nothing left over.
std::optional<RecordContent> DecodeRecordContent(std::string_view bytes);

// What a stored record shows without a key; nothing when it cannot be a record (its header does
// not decode, or its length is not the prefix, whole blocks and the tag).
struct RecordParts {
    RecordHeader Header;
    std::uint64_t Counter = 0;
};
std::optional<RecordParts> ReadRecordParts(std::string_view record);

// The two keys of a list, derived with crypto_kdf from the master key (the derivation of its
// password, DeriveKey): one seals the record, the other makes the header's key check. They live in
// memory of their own, wiped when they go; the caller lets the master go at once.
class RecordKeys {
public:
    // Nothing when their memory cannot be had.
    static std::optional<RecordKeys> FromMaster(const SecretKey& master);

    // A header with its key check, for these keys.
    RecordHeader HeaderFor(const SealParams& params, const SealSalt& salt, const ListId& id) const;
    // True when the header's key check is the one these keys make (compared in constant time).
    bool CheckMatches(const RecordHeader& header) const;

    // The whole record, under a fresh random nonce; or under the nonce given (24 bytes), for a
    // test that must know the bytes. foldedName is the list's name as the store keeps it.
    std::string Seal(const RecordHeader& header, std::uint64_t counter, std::string_view foldedName,
                     const RecordContent& content) const;
    std::string SealWithNonce(const RecordHeader& header, std::uint64_t counter,
                              std::string_view foldedName, const RecordContent& content,
                              const unsigned char* nonce) const;
    // Nothing when the record does not open under these keys with this name, or what it opens to
    // is no content of this layout.
    std::optional<RecordContent> Open(std::string_view record, std::string_view foldedName) const;
    // The same with header in the associated data in place of the record's own.
    std::optional<RecordContent> OpenUnder(const RecordHeader& header, std::string_view record,
                                           std::string_view foldedName) const;

private:
    RecordKeys(SecretKey sealing, SecretKey checking)
        : sealing_(std::move(sealing)), checking_(std::move(checking)) {}
    KeyCheck CheckOf(const RecordHeader& header) const;
    SecretKey sealing_;
    SecretKey checking_;
};
