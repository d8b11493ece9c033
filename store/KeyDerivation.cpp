/*
 * Wraps libsodium for key handling. Every entry point initialises it first, parameters are checked
 * against fixed bounds before Argon2id runs, and the key is written straight into guarded memory
 * that SecretKey then makes read-only.
 */
#include "KeyDerivation.h"

#include <sodium.h>
#include <stdexcept>
#include <utility>

// The build fails if the fixed sizes stop matching libsodium's salt and key sizes.
static_assert(SealSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(SecretKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

void InitSodium() {
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

void RandomBytes(unsigned char* out, std::size_t size) {
    InitSodium();
    randombytes_buf(out, size);
}

bool ParamsInBounds(const SealParams& params) {
    return params.OpsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
           params.OpsLimit <= MaxStoredOpsLimit &&
           params.MemLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
           params.MemLimit <= MaxStoredMemLimit;
}

unsigned char* SecretKey::Allocate() {
    InitSodium();
    return static_cast<unsigned char*>(sodium_malloc(SecretKeyBytes));
}

void SecretKey::Seal() {
    sodium_mprotect_readonly(bytes_);
}

// The moved-from key holds null, so its destructor frees nothing and the memory is freed once.
SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    if (this != &other) {
        if (bytes_)
            sodium_free(bytes_);
        bytes_ = std::exchange(other.bytes_, nullptr);
    }
    return *this;
}

SecretKey::~SecretKey() {
    if (bytes_)
        sodium_free(bytes_); // wipes the key before it frees it
}

std::optional<SecretKey> DeriveKey(std::string_view password, const KeyDerivation& derivation) {
    // The bounds are checked before any memory or time is spent; within them MemLimit is at most
    // 256 MiB and fits size_t.
    if (!ParamsInBounds(derivation.Params))
        return std::nullopt;
    return SecretKey::Make([&](unsigned char* key) {
        return crypto_pwhash(key, SecretKeyBytes, password.data(), password.size(),
                             derivation.Salt.data(), derivation.Params.OpsLimit,
                             static_cast<std::size_t>(derivation.Params.MemLimit),
                             crypto_pwhash_ALG_ARGON2ID13) == 0;
    });
}
