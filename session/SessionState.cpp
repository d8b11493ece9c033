/*
 * Holds the program-wide session state and resets or wipes it, zeroing key bytes through libsodium
 * before clearing them.
 */
#include "SessionState.h"

#include <sodium.h>

TSessionState SessionState;

void ResetSessionState() {
    SessionState = TSessionState{};
}

void WipeText(std::string& text) {
    sodium_memzero(text.data(), text.size());
    text.clear();
}

void WipeSessionSecrets() {
    auto& S = SessionState;
    S.Password.clear();
    S.EnteredText.clear();
    for (std::string& key : S.Keys)
        WipeText(key);
    S.Record = {};
}
