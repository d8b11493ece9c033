#pragma once
// The one program-wide record of in-memory state that every window reads and writes, on the GUI
// thread only. Texts are cp1251 byte strings; an empty text means "not set" or "empty slot".

#include "KeySlots.h"
#include "ListRecord.h"
#include "SecretText.h"

#include <cstdint>
#include <memory>
#include <string>

// The record the session holds of its open list: the keys derived from its password, and the
// record's bytes as the session last read or wrote them (a write goes on from there). Empty while
// the list has no password.
struct HeldRecord {
    std::shared_ptr<const RecordKeys> Keys;
    std::string Bytes;
    explicit operator bool() const { return Keys != nullptr; }
};

struct TSessionState {
    std::string ListName;
    TKeySlots Keys;
    SecretText Password;
    SecretText EnteredText;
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
    HeldRecord Record;
};

extern TSessionState SessionState;

// Back to the values at program load (tests start every case from here).
void ResetSessionState();

// Overwrites the password, the typed texts and the keys in memory and lets the record's keys go
// (they are wiped when the last holder lets them go): at the end of the session.
void WipeSessionSecrets();

// Overwrites a text's bytes before it is dropped.
void WipeText(std::string& text);
