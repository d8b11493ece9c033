#pragma once
// The one program-wide record of in-memory state that every window reads and writes, on the GUI
// thread only. Texts are cp1251 byte strings; an empty text means "not set" or "empty slot".

#include "KeySlots.h"
#include "ListSeal.h"

#include <cstdint>
#include <memory>
#include <string>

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
    // The seal of the open list (its derived key), none while the list has no password; and its
    // "pass" as read or last written, sealed: a write is refused once the stored one differs.
    std::shared_ptr<const ListSeal> Seal;
    std::string StoredPass;
};

extern TSessionState SessionState;

// Back to the values at program load (tests start every case from here).
void ResetSessionState();

// Overwrites the password, the typed texts and the keys in memory and lets the seal go (its key
// is wiped when the last holder lets it go): at the end of the session.
void WipeSessionSecrets();

// Overwrites a text's bytes before it is dropped.
void WipeText(std::string& text);
