#pragma once
// The seal over a list's stored values. A key is derived from the list's password with Argon2id
// under a salt of the list's own; each value ("pass", "k1".."k40", as the value cipher leaves
// them) is padded to a whole block and sealed under that key with XChaCha20-Poly1305, with a fresh
// nonce at every write and the list's id and the value's name as associated data, so that a value
// opens only in the slot it was sealed for. libsodium does all of the cryptography.
//
// Stored (see ARCHITECTURE.md, "The stored format"):
//   "seal"  the header, in clear: format, parameters, salt, list id (SealHeaderBytes bytes)
//   sealed  nonce (24 bytes) + cipher text of the padded value + tag (16 bytes)

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How hard the derivation is: Argon2id's passes and memory. Stored with each list, so that a list
// always opens with the parameters it was sealed with, whatever a later build chooses for new ones.
struct SealParams {
    std::uint64_t OpsLimit = 0;
    std::uint64_t MemLimit = 0; // bytes
    bool operator==(const SealParams&) const = default;
};

// What this build seals new lists with: measured so that one derivation costs at least 0.25 s of
// one core and 64 MiB, and the password check stays within 0.6 s (bench/seal_bench).
inline constexpr SealParams StandardSealParams{10, 64ull << 20};

constexpr std::size_t SealSaltBytes = 16;
constexpr std::size_t SealListIdBytes = 16;
constexpr std::size_t SealHeaderBytes = 1 + 1 + 8 + 8 + SealSaltBytes + SealListIdBytes;
constexpr std::size_t SealNonceBytes = 24;
constexpr std::size_t SealTagBytes = 16;
// Every value is padded to a whole number of blocks: a key of up to 255 bytes always fills one.
constexpr std::size_t SealBlockBytes = 256;

struct SealHeader {
    SealParams Params;
    std::array<unsigned char, SealSaltBytes> Salt{};
    // Random, made with the list: binds the sealed values to this list and no other.
    std::array<unsigned char, SealListIdBytes> ListId{};
    bool operator==(const SealHeader&) const = default;
};

// A new header: a random salt, and the list id kept (nullptr: a new random one).
SealHeader FreshSealHeader(const SealParams& params, const SealHeader* sameList = nullptr);
std::string EncodeSealHeader(const SealHeader& header);
// Nothing when the text is no header of this format, or its parameters are out of bounds.
std::optional<SealHeader> DecodeSealHeader(std::string_view stored);

// A list's derived key with its header. The key lives in memory of its own, locked against
// swapping and wiped when the seal goes.
class ListSeal {
public:
    // Derives the key from the password's bytes; nothing when the derivation cannot run (its
    // memory cannot be had).
    static std::optional<ListSeal> Derive(std::string_view password, const SealHeader& header);
    ListSeal(ListSeal&& other) noexcept;
    ListSeal& operator=(ListSeal&& other) noexcept;
    ListSeal(const ListSeal&) = delete;
    ListSeal& operator=(const ListSeal&) = delete;
    ~ListSeal();

    const SealHeader& Header() const { return header_; }
    // valueName as the program names it ("pass", "k7"); letter case does not matter.
    std::string Seal(std::string_view valueName, std::string_view value) const;
    // Nothing when the sealed value does not open: another key, another list or slot, or damage.
    std::optional<std::string> Open(std::string_view valueName, std::string_view sealed) const;

private:
    ListSeal(const SealHeader& header, unsigned char* key) : header_(header), key_(key) {}
    SealHeader header_;
    unsigned char* key_ = nullptr;
};

// libsodium is ready (called by everything above; the program calls it once at start).
void InitSodium();
