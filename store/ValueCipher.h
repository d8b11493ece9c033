#pragma once
// The program's own text cipher: a byte-wise stream cipher with cipher-text feedback, keyed by
// three values derived from the list password. Every build must use the same four constants
// below, or it cannot read the lists that another build wrote.

#include "KeySlots.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cipher_constants {
constexpr std::uint32_t BaseMultiplier = 40503; // fits in 16 bits
constexpr std::uint32_t BaseAddend = 27191;     // fits in 16 bits
constexpr std::uint32_t KeyCeiling = 977;       // largest InitialKey after derivation
constexpr std::uint32_t KeyStep = 61;           // taken off per turn of the reduction
static_assert(BaseMultiplier <= 0xFFFF && BaseAddend <= 0xFFFF);
static_assert(KeyCeiling > 0 && KeyCeiling < 1000);
static_assert(KeyStep > 0 && KeyStep < 100 && KeyStep < KeyCeiling);
} // namespace cipher_constants

// The values a password derives; pure, for tests and for the store's own checks.
TCipherParams DerivedCipherParams(std::string_view password);
std::string EncryptWith(const TCipherParams& params, std::string_view plain);
std::string DecryptWith(const TCipherParams& params, std::string_view cipherText);
