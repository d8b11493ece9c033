/*
 * Builds, encodes and decodes the clear header of a sealed list, and seals or opens single values
 * under the list's key. A header is made with FreshSealHeader, written with EncodeSealHeader and
 * read back with DecodeSealHeader; both go through the shared start layout of EncodeHeaderStart
 * and DecodeHeaderStart. DerivationOf passes the header's parameters and salt on for key
 * derivation. ListSeal::Seal pads a value to whole blocks and encrypts it under a random nonce,
 * binding it through associated data to the list id and the value's name. ListSeal::Open undoes
 * each step and gives nothing when any step fails.
 */
#include "ListSeal.h"

#include "LittleEndian.h"

#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace {

constexpr unsigned char kHeaderFormat = 1;
static_assert(SealNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(SealTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

// The associated data: the list id and the value's name folded to upper case ASCII ("PASS",
// "K7"), so that a sealed value opens only in its own list and slot.
std::string AssociatedData(const SealHeader& header, std::string_view valueName) {
    // The list id comes first and the folded name after it, so "k7" under list id L becomes the
    // bytes of L followed by "K7"; only ASCII a to z fold, and every other byte passes unchanged.
    std::string ad(reinterpret_cast<const char*>(header.ListId.data()), header.ListId.size());
    for (const char c : valueName)
        ad.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return ad;
}

} // namespace

SealHeader FreshSealHeader(const SealParams& params, const SealHeader* sameList) {
    SealHeader header;
    header.Params = params;
    // The salt is new on every call. The list id is copied from sameList when one is given, so
    // values sealed under either header carry the same list id in their associated data.
    RandomBytes(header.Salt.data(), header.Salt.size());
    if (sameList)
        header.ListId = sameList->ListId;
    else
        RandomBytes(header.ListId.data(), header.ListId.size());
    return header;
}

std::string EncodeHeaderStart(unsigned char format, const SealHeader& header) {
    std::string out;
    out.push_back(static_cast<char>(format));
    out.push_back(static_cast<char>(crypto_pwhash_ALG_ARGON2ID13));
    // Layout by offset: format at 0, algorithm at 1, OpsLimit at 2 to 9, MemLimit at 10 to 17, the
    // salt from 18, and the list id right after the salt; DecodeHeaderStart reads the same
    // offsets.
    PutLittleEndian(out, header.Params.OpsLimit);
    PutLittleEndian(out, header.Params.MemLimit);
    out.append(reinterpret_cast<const char*>(header.Salt.data()), header.Salt.size());
    out.append(reinterpret_cast<const char*>(header.ListId.data()), header.ListId.size());
    return out;
}

std::optional<SealHeader> DecodeHeaderStart(unsigned char format, std::string_view stored) {
    // Only the first SealHeaderBytes are read, so a longer text with more after the start is
    // accepted here; DecodeSealHeader demands the exact length.
    if (stored.size() < SealHeaderBytes)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(stored.data());
    if (in[0] != format || in[1] != crypto_pwhash_ALG_ARGON2ID13)
        return std::nullopt;
    SealHeader header;
    header.Params = {GetLittleEndian(in + 2), GetLittleEndian(in + 10)};
    // The parameters are checked before the salt and list id are copied, and out-of-bounds values
    // reject the whole header.
    if (!ParamsInBounds(header.Params))
        return std::nullopt;
    std::memcpy(header.Salt.data(), in + 18, SealSaltBytes);
    std::memcpy(header.ListId.data(), in + 18 + SealSaltBytes, SealListIdBytes);
    return header;
}

std::string EncodeSealHeader(const SealHeader& header) {
    return EncodeHeaderStart(kHeaderFormat, header);
}

std::optional<SealHeader> DecodeSealHeader(std::string_view stored) {
    if (stored.size() != SealHeaderBytes)
        return std::nullopt;
    return DecodeHeaderStart(kHeaderFormat, stored);
}

KeyDerivation DerivationOf(const SealHeader& header) {
    return {header.Params, header.Salt};
}

std::string ListSeal::Seal(std::string_view valueName, std::string_view value) const {
    // One block more than the value's whole blocks: 10 bytes give 256, 255 bytes give 256 and 256
    // bytes give 512, because sodium_pad always adds at least one padding byte and needs room for
    // it.
    const std::size_t blocks = value.size() / SealBlockBytes + 1;
    std::string padded(blocks * SealBlockBytes, '\0');
    std::memcpy(padded.data(), value.data(), value.size());
    std::size_t paddedSize = 0;
    if (sodium_pad(&paddedSize, reinterpret_cast<unsigned char*>(padded.data()), value.size(),
                   SealBlockBytes, padded.size()) != 0)
        throw std::logic_error("sodium_pad");
    padded.resize(paddedSize);
    const std::string ad = AssociatedData(header_, valueName);
    // The nonce comes first, with the cipher text and tag written right after it, so a 10-byte
    // value gives 24 + 256 + 16 = 296 bytes.
    std::string out(SealNonceBytes + paddedSize + SealTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, SealNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + SealNonceBytes, &written, reinterpret_cast<const unsigned char*>(padded.data()),
        padded.size(), reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce,
        key_.Bytes());
    sodium_memzero(padded.data(), padded.size());
    out.resize(SealNonceBytes + static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> ListSeal::Open(std::string_view valueName,
                                          std::string_view sealed) const {
    // A text shorter than a nonce, a tag and one block cannot hold a sealed value; the check also
    // keeps the subtractions below from going under zero.
    if (sealed.size() < SealNonceBytes + SealTagBytes + SealBlockBytes)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherSize = sealed.size() - SealNonceBytes;
    std::string padded(cipherSize - SealTagBytes, '\0');
    const std::string ad = AssociatedData(header_, valueName);
    unsigned long long opened = 0;
    // Authentication against the rebuilt associated data fails for another key, another list id or
    // another value name, and for any changed byte; nothing is unpadded then.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(padded.data()), &opened, nullptr,
            nonce + SealNonceBytes, cipherSize, reinterpret_cast<const unsigned char*>(ad.data()),
            ad.size(), nonce, key_.Bytes()) != 0)
        return std::nullopt;
    std::size_t valueSize = 0;
    // Unpadding drops the marker byte and the zeros after it, and a block without a valid marker
    // gives nothing; the plain text is wiped on both paths.
    if (sodium_unpad(&valueSize, reinterpret_cast<const unsigned char*>(padded.data()),
                     static_cast<std::size_t>(opened), SealBlockBytes) != 0) {
        sodium_memzero(padded.data(), padded.size());
        return std::nullopt;
    }
    std::string value = padded.substr(0, valueSize);
    sodium_memzero(padded.data(), padded.size());
    return value;
}
