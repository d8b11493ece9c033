// The cipher on any password or any three values, and any text: the round trip gives the text
// back, the length is kept, a prefix enciphers to a prefix, and the derived values keep their
// bounds.

#include "FuzzCheck.h"
#include "KeySlots.h"
#include "ValueCipher.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace cipher_constants;

namespace {

void CheckDerived(std::string_view password, const TCipherParams& p) {
    std::uint32_t sum = 0;
    for (const char c : password)
        sum += static_cast<unsigned char>(c);
    FUZZ_CHECK(p.Multiplier == BaseMultiplier + sum);
    FUZZ_CHECK(p.Addend == BaseAddend + sum);
    FUZZ_CHECK(p.InitialKey <= KeyCeiling);
    if (sum <= KeyCeiling) {
        FUZZ_CHECK(p.InitialKey == sum);
    } else {
        FUZZ_CHECK(p.InitialKey > KeyCeiling - KeyStep);
        FUZZ_CHECK((sum - p.InitialKey) % KeyStep == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    TCipherParams params;
    std::string_view plain;
    if (data[0] & 1) {
        // Three raw values, as no password may give them.
        if (input.size() < 12)
            return 0;
        std::memcpy(&params.InitialKey, input.data(), 4);
        std::memcpy(&params.Multiplier, input.data() + 4, 4);
        std::memcpy(&params.Addend, input.data() + 8, 4);
        plain = input.substr(12);
    } else {
        // A password up to the first zero byte, the text after it.
        const auto end = input.find('\0');
        const std::string_view password = input.substr(0, end);
        plain = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        params = DerivedCipherParams(password);
        CheckDerived(password, params);
    }

    const std::string cipherText = EncryptWith(params, plain);
    FUZZ_CHECK(cipherText.size() == plain.size());
    FUZZ_CHECK(DecryptWith(params, cipherText) == plain);
    const std::size_t half = plain.size() / 2;
    FUZZ_CHECK(EncryptWith(params, plain.substr(0, half)) == cipherText.substr(0, half));
    FUZZ_CHECK(EncryptWith(TCipherParams{}, plain) == plain);
    return 0;
}
