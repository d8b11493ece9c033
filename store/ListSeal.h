#pragma once
// The per-value seal of the second stored form, which earlier builds wrote and this one opens
// (and rewrites in the current form, ListRecord.h): a key derived from the list's password
// (KeyDerivation.h) under a salt of the list's own; each value ("pass", "k1".."k40", as the value
// cipher leaves them) padded to a whole block and sealed under that key with XChaCha20-Poly1305,
// with the list's id and the value's name as associated data. libsodium does all of the
// cryptography.
//
// Stored (see ARCHITECTURE.md, "The stored format"):
//   "seal"  the header, in clear: format, parameters, salt, list id (SealHeaderBytes bytes)
//   sealed  nonce (24 bytes) + cipher text of the padded value + tag (16 bytes)

#include "KeyDerivation.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t SealListIdBytes = 16;
constexpr std::size_t SealHeaderBytes = 1 + 1 + 8 + 8 + SealSaltBytes + SealListIdBytes;
constexpr std::size_t SealNonceBytes = 24;
constexpr std::size_t SealTagBytes = 16;
// Every value is padded to a whole number of blocks: a key of up to 255 bytes always fills one.
constexpr std::size_t SealBlockBytes = 256;

struct SealHeader {
    SealParams Params;
    SealSalt Salt{};
    // Random, made with the list: binds the sealed values to this list and no other.
    std::array<unsigned char, SealListIdBytes> ListId{};
    bool operator==(const SealHeader&) const = default;
};

// A new header: a random salt, and the list id kept (nullptr: a new random one).
SealHeader FreshSealHeader(const SealParams& params, const SealHeader* sameList = nullptr);
std::string EncodeSealHeader(const SealHeader& header);
// Nothing when the text is no header of this format, or its parameters are out of bounds.
std::optional<SealHeader> DecodeSealHeader(std::string_view stored);

// The first SealHeaderBytes of the headers of both sealed forms, which differ in their format
// byte: format, algorithm, parameters, salt, list id. Decoding reads only those bytes and gives
// nothing for another format or algorithm, or parameters out of bounds.
std::string EncodeHeaderStart(unsigned char format, const SealHeader& header);
std::optional<SealHeader> DecodeHeaderStart(unsigned char format, std::string_view stored);

// What the header's key is derived with.
KeyDerivation DerivationOf(const SealHeader& header);

// A list's key (derived from its password with DerivationOf(header)) with its header.
class ListSeal {
public:
    ListSeal(const SealHeader& header, SecretKey key) : header_(header), key_(std::move(key)) {}

    const SealHeader& Header() const { return header_; }
    // valueName as the program names it ("pass", "k7"); letter case does not matter.
    std::string Seal(std::string_view valueName, std::string_view value) const;
    // Nothing when the sealed value does not open: another key, another list or slot, or damage.
    std::optional<std::string> Open(std::string_view valueName, std::string_view sealed) const;

private:
    SealHeader header_;
    SecretKey key_;
};
