#include "ListSeal.h"

#include <cstring>
#include <new>
#include <sodium.h>
#include <stdexcept>
#include <utility>

namespace {

constexpr unsigned char kHeaderFormat = 1;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
static_assert(SealNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(SealTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(SealSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kKeyBytes == 32);
// The largest memory a stored header may ask for: a damaged header must not make the program
// try to take all of the machine's memory.
constexpr std::uint64_t kMaxMemLimit = 1ull << 30;

void PutLE(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetLE(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

// The associated data: the list id and the value's name folded to upper case ASCII ("PASS",
// "K7"), so that a sealed value opens only in its own list and slot.
std::string AssociatedData(const SealHeader& header, std::string_view valueName) {
    std::string ad(reinterpret_cast<const char*>(header.ListId.data()), header.ListId.size());
    for (const char c : valueName)
        ad.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return ad;
}

bool ParamsInBounds(const SealParams& params) {
    return params.OpsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
           params.OpsLimit <= crypto_pwhash_argon2id_OPSLIMIT_MAX &&
           params.MemLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
           params.MemLimit <= kMaxMemLimit;
}

} // namespace

void InitSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

SealHeader FreshSealHeader(const SealParams& params, const SealHeader* sameList) {
    InitSodium();
    SealHeader header;
    header.Params = params;
    randombytes_buf(header.Salt.data(), header.Salt.size());
    if (sameList)
        header.ListId = sameList->ListId;
    else
        randombytes_buf(header.ListId.data(), header.ListId.size());
    return header;
}

std::string EncodeSealHeader(const SealHeader& header) {
    std::string out;
    out.push_back(static_cast<char>(kHeaderFormat));
    out.push_back(static_cast<char>(crypto_pwhash_ALG_ARGON2ID13));
    PutLE(out, header.Params.OpsLimit);
    PutLE(out, header.Params.MemLimit);
    out.append(reinterpret_cast<const char*>(header.Salt.data()), header.Salt.size());
    out.append(reinterpret_cast<const char*>(header.ListId.data()), header.ListId.size());
    return out;
}

std::optional<SealHeader> DecodeSealHeader(std::string_view stored) {
    if (stored.size() != SealHeaderBytes)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(stored.data());
    if (in[0] != kHeaderFormat || in[1] != crypto_pwhash_ALG_ARGON2ID13)
        return std::nullopt;
    SealHeader header;
    header.Params = {GetLE(in + 2), GetLE(in + 10)};
    if (!ParamsInBounds(header.Params))
        return std::nullopt;
    std::memcpy(header.Salt.data(), in + 18, SealSaltBytes);
    std::memcpy(header.ListId.data(), in + 18 + SealSaltBytes, SealListIdBytes);
    return header;
}

std::optional<ListSeal> ListSeal::Derive(std::string_view password, const SealHeader& header) {
    InitSodium();
    if (!ParamsInBounds(header.Params))
        return std::nullopt;
    auto* key = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (!key)
        return std::nullopt;
    if (crypto_pwhash(key, kKeyBytes, password.data(), password.size(), header.Salt.data(),
                      header.Params.OpsLimit, static_cast<std::size_t>(header.Params.MemLimit),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_free(key);
        return std::nullopt;
    }
    sodium_mprotect_readonly(key);
    return ListSeal(header, key);
}

ListSeal::ListSeal(ListSeal&& other) noexcept
    : header_(other.header_), key_(std::exchange(other.key_, nullptr)) {}

ListSeal& ListSeal::operator=(ListSeal&& other) noexcept {
    if (this != &other) {
        if (key_)
            sodium_free(key_);
        header_ = other.header_;
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

ListSeal::~ListSeal() {
    if (key_)
        sodium_free(key_); // wipes the key before it frees it
}

std::string ListSeal::Seal(std::string_view valueName, std::string_view value) const {
    const std::size_t blocks = value.size() / SealBlockBytes + 1;
    std::string padded(blocks * SealBlockBytes, '\0');
    std::memcpy(padded.data(), value.data(), value.size());
    std::size_t paddedSize = 0;
    if (sodium_pad(&paddedSize, reinterpret_cast<unsigned char*>(padded.data()), value.size(),
                   SealBlockBytes, padded.size()) != 0)
        throw std::logic_error("sodium_pad");
    padded.resize(paddedSize);
    const std::string ad = AssociatedData(header_, valueName);
    std::string out(SealNonceBytes + paddedSize + SealTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, SealNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + SealNonceBytes, &written, reinterpret_cast<const unsigned char*>(padded.data()),
        padded.size(), reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce,
        key_);
    sodium_memzero(padded.data(), padded.size());
    out.resize(SealNonceBytes + static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> ListSeal::Open(std::string_view valueName,
                                          std::string_view sealed) const {
    if (sealed.size() < SealNonceBytes + SealTagBytes + SealBlockBytes)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherSize = sealed.size() - SealNonceBytes;
    std::string padded(cipherSize - SealTagBytes, '\0');
    const std::string ad = AssociatedData(header_, valueName);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(padded.data()), &opened, nullptr,
            nonce + SealNonceBytes, cipherSize, reinterpret_cast<const unsigned char*>(ad.data()),
            ad.size(), nonce, key_) != 0)
        return std::nullopt;
    std::size_t valueSize = 0;
    if (sodium_unpad(&valueSize, reinterpret_cast<const unsigned char*>(padded.data()),
                     static_cast<std::size_t>(opened), SealBlockBytes) != 0) {
        sodium_memzero(padded.data(), padded.size());
        return std::nullopt;
    }
    std::string value = padded.substr(0, valueSize);
    sodium_memzero(padded.data(), padded.size());
    return value;
}
