#include "SessionEnding.h"

EndingStep IdleLimitStep(const EndingPlace& place) {
    // Still in the start-up dialogs: no list is open yet, nothing is to be kept.
    if (!place.keyPadShown)
        return EndingStep::EndNow;
    // Handlers wait in the open windows; they must return before the key pad may close.
    if (place.openModals > 0)
        return EndingStep::EndModalWindows;
    // The windows were ended for the limit, an assignment among them: without a password the
    // close query would refuse and ask again, so the run ends as Cancel would end it.
    if (place.ending && !place.passwordAssigned)
        return EndingStep::EndNow;
    return EndingStep::CloseKeyPad;
}
