#pragma once
// The derivation of a list's key from its password: Argon2id (libsodium's crypto_pwhash) of the
// password's cp1251 bytes with the list's salt and stored parameters. It is pure computation, no
// store access, and the only slow step of opening a list (a good part of a second), so it is a
// step of its own that a caller may run on another thread. The stored parameters are read from a
// file anyone who can write it may have made: they are bounded here, so that a hostile header can
// neither hang the program for years nor ask for all of the machine's memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// What a stored header may ask for: libsodium's least, and at most four times what this build
// writes (a later build may raise its parameters that far and still be read here).
inline constexpr std::uint64_t MaxStoredOpsLimit = 4 * StandardSealParams.OpsLimit;
inline constexpr std::uint64_t MaxStoredMemLimit = 4 * StandardSealParams.MemLimit; // 256 MiB
bool ParamsInBounds(const SealParams& params);

constexpr std::size_t SealSaltBytes = 16;
constexpr std::size_t SecretKeyBytes = 32;
using SealSalt = std::array<unsigned char, SealSaltBytes>;

// What a derivation needs besides the password.
struct KeyDerivation {
    SealParams Params;
    SealSalt Salt{};
};

// A 32-byte key in memory of its own: locked against swapping, read-only once made, and wiped
// when it goes.
class SecretKey {
public:
    // Nothing when its memory cannot be had. fill writes the key's bytes.
    template <class Fill> static std::optional<SecretKey> Make(Fill&& fill) {
        SecretKey key(Allocate());
        if (!key.bytes_)
            return std::nullopt;
        if (!fill(key.bytes_))
            return std::nullopt;
        key.Seal();
        return key;
    }
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey();

    const unsigned char* Bytes() const { return bytes_; }

private:
    explicit SecretKey(unsigned char* bytes) : bytes_(bytes) {}
    static unsigned char* Allocate();
    void Seal();
    unsigned char* bytes_ = nullptr;
};

// The key of the password under derivation's salt and parameters; nothing when the parameters
// are out of bounds or the derivation cannot get its memory.
std::optional<SecretKey> DeriveKey(std::string_view password, const KeyDerivation& derivation);

// Random bytes (libsodium's generator).
void RandomBytes(unsigned char* out, std::size_t size);

// libsodium is ready (called by everything above; the program calls it once at start).
void InitSodium();
