#include "SessionState.h"

TSessionState SessionState;

void ResetSessionState() {
    SessionState = TSessionState{};
}
