#pragma once
// Work that takes a while (deriving a list's key from its password) done off the GUI thread while
// the window that asked for it stays on screen, its controls disabled and a busy cursor shown. A
// local event loop keeps the program's windows painted and its timers and signals running; the
// work itself touches no widget and no store, which stay on the GUI thread.

#include <functional>

class QWidget;

// Runs work on a thread of its own and returns once it has returned; what it threw is thrown
// here. Meanwhile window stays as it is shown, with its controls disabled; the busy cursor is
// shown over the program, and a key pressed in any of its windows is refused (a beep): nothing
// typed while the program cannot take it goes anywhere, neither to the window nor to the one
// that comes after. The window's controls are enabled again before this returns. Timers fire
// meanwhile: when the idle limit ends the session, the window is closed and this still returns
// only once the work has (a thread cannot be stopped halfway); the caller then checks
// SessionEnded(), as after any modal step.
void RunWhileBusy(QWidget* window, const std::function<void()>& work);
