#pragma once
// Bytes as hexadecimal digits (lower case, two a byte) and back.

#include <optional>
#include <string>
#include <string_view>

std::string Hex(std::string_view bytes);

// The bytes of hex; nothing when it is not an even count of hexadecimal digits.
std::optional<std::string> FromHex(std::string_view hex);
