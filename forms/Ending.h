#pragma once
// How the program ends while windows are open over the key pad.
//
// Modal windows and message boxes run nested event loops, and a handler that opened one goes
// on when it returns. When the session must end (the idle limit, the key pad's close) every
// open modal window is ended, and each handler checks SessionEnded() after each modal step:
// from then on no handler goes on into a write, a message or a new dialog, and no modal window
// opens any more. The decision of what the idle limit does is a plain rule, IdleLimitStep
// (SessionEnding.h).

#include "SessionEnding.h"

#include <functional>

class QDialog;

SessionEnding& Ending();

// True once the session is ending: a handler returning from a modal step stops.
inline bool SessionEnded() {
    return Ending().Ended();
}

// Shows a dialog modally; counts it as an open modal window. Returns the dialog's result, or
// Rejected without showing it when the session is ending or the dialog is already running (no
// modal window starts inside itself).
int RunModal(QDialog& dialog);

// Counts a modal window that is shown by other means (a message box) for its lifetime.
class ModalStep {
public:
    ModalStep();
    ~ModalStep();
    ModalStep(const ModalStep&) = delete;
    ModalStep& operator=(const ModalStep&) = delete;
};

// Ends the session: marks it ending, ends every open modal window and popup. Once the last
// modal window has returned, `then` runs from the event loop.
void EndSession(std::function<void()> then = nullptr);

// The key pad has closed: the session ends with it, and the action set here (the main block's
// end of the event loop) runs.
void KeyPadClosed();
void SetKeyPadClosedAction(std::function<void()> action);
