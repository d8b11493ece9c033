#pragma once
// The one program-wide record of in-memory state that every window reads and writes, on the GUI
// thread only. Texts are cp1251 byte strings; an empty text means "not set" or "empty slot".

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

struct TSessionState {
    std::string ListName;
    TKeySlots Keys;
    std::string Password;
    std::string EnteredText;
    std::string ConfirmText;
    std::int32_t AttemptsLeft = 0;
    std::string AttemptsMessage;
    bool AssignOnShow = false;
    std::string LockStamp;
    std::int32_t FirstNumber = 0;
    std::int32_t PageIndex = 0;
    std::string SelectedNumber;
    std::string TitleText;
    std::int32_t IdleSecondsLeft = 0;
    std::int32_t IdleMinutes = 0;
    TCipherParams CipherParams;
};

extern TSessionState SessionState;

// Back to the values at program load (tests start every case from here).
void ResetSessionState();
