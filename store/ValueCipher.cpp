#include "ValueCipher.h"

using namespace cipher_constants;

namespace {

// Bits 4 to 11 of the running key are what reaches the text.
inline unsigned char KeyByte(std::uint32_t k) {
    return static_cast<unsigned char>((k >> 4) & 0xFF);
}

inline std::uint32_t Advance(const TCipherParams& p, std::uint32_t k, unsigned char cipherByte) {
    return (k + cipherByte) * p.Multiplier + p.Addend; // modulo 2^32 by unsigned arithmetic
}

} // namespace

TCipherParams DerivedCipherParams(std::string_view password) {
    std::uint32_t sum = 0;
    for (const char c : password)
        sum += static_cast<unsigned char>(c);
    TCipherParams p;
    p.Multiplier = BaseMultiplier + sum;
    p.Addend = BaseAddend + sum;
    p.InitialKey = sum;
    if (p.InitialKey > KeyCeiling) // the same as taking KeyStep off until at most KeyCeiling
        p.InitialKey -= ((p.InitialKey - KeyCeiling + KeyStep - 1) / KeyStep) * KeyStep;
    return p;
}

// Texts of any length are transformed whole: a 256-character key must not come back empty.
// Each cipher byte depends only on the password and the bytes before it.
std::string EncryptWith(const TCipherParams& params, std::string_view plain) {
    std::string out(plain.size(), '\0');
    std::uint32_t k = params.InitialKey;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto e =
            static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ KeyByte(k));
        out[i] = static_cast<char>(e);
        k = Advance(params, k, e);
    }
    return out;
}

std::string DecryptWith(const TCipherParams& params, std::string_view cipherText) {
    std::string out(cipherText.size(), '\0');
    std::uint32_t k = params.InitialKey;
    for (std::size_t i = 0; i < cipherText.size(); ++i) {
        const auto c = static_cast<unsigned char>(cipherText[i]);
        out[i] = static_cast<char>(c ^ KeyByte(k));
        k = Advance(params, k, c);
    }
    return out;
}
