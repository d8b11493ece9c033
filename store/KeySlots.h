#pragma once
// The forty key slots of a list and the three values of the program's own text cipher: the
// shapes that the store, the session's rules and the windows share.

#include <array>
#include <cstdint>
#include <string>

constexpr int KeyCount = 40;
constexpr int KeysPerPage = 10;
constexpr int PageCount = 4;

// The three cipher values of the current list; all zero until a password is verified or set.
struct TCipherParams {
    std::uint32_t InitialKey = 0;
    std::uint32_t Multiplier = 0;
    std::uint32_t Addend = 0;
    bool operator==(const TCipherParams&) const = default;
};

// Key slots numbered 1 to 40, as the key numbers are.
class TKeySlots {
public:
    std::string& operator[](int number) { return slots_.at(number - 1); }
    const std::string& operator[](int number) const { return slots_.at(number - 1); }
    auto begin() { return slots_.begin(); }
    auto end() { return slots_.end(); }
    auto begin() const { return slots_.begin(); }
    auto end() const { return slots_.end(); }

private:
    std::array<std::string, KeyCount> slots_{};
};
