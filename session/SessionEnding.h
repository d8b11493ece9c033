#pragma once
// The session's end while windows are open over the key pad, as plain rules and data: what the
// idle limit does where the program stands, and the count of running modal windows that the
// windows' own ending (forms/Ending.h) keeps.

// Where the program stands when the idle limit is reached, or when the modal windows that
// were open then have all been ended.
struct EndingPlace {
    bool keyPadShown = false;      // start-up is over
    int openModals = 0;            // modal windows and message boxes still running
    bool passwordAssigned = false; // the list has a password (not just one being typed)
    bool ending = false;           // the session is already ending
};

enum class EndingStep {
    EndNow,          // end the process at once, nothing written (as Cancel does)
    EndModalWindows, // end the open modal windows first, then decide again
    CloseKeyPad,     // the ordinary close: close query, close handler, fade
};

EndingStep IdleLimitStep(const EndingPlace& place);

// The session's ending state: how many modal windows are running and whether the session is
// ending. Plain data, so that the rule above can be tested without windows.
class SessionEnding {
public:
    bool Ended() const { return ended_; }
    int OpenModals() const { return openModals_; }
    // A modal window may start only while the session goes on.
    bool MayOpenModal() const { return !ended_; }
    void ModalOpened() { ++openModals_; }
    // True when this was the last open modal window of an ending session: the ending goes on.
    bool ModalClosed() {
        --openModals_;
        return ended_ && openModals_ == 0;
    }
    void End() { ended_ = true; }
    void Reset() { *this = {}; }

private:
    bool ended_ = false;
    int openModals_ = 0;
};
