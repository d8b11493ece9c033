#pragma once
// The few places where the windows reach the outside world: message boxes, the clock, ending
// the process, blocking waits and animations, and the store. Each goes through a hook that tests
// replace, so every flow runs headless and deterministic.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

class QObject;
class QUrl;
class QWidget;
class KeyListStore;
struct SessionContext;

namespace Platform {

enum class BoxIcon { Error, Warning, Information, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// A modal message box owned by owner. Line breaks in text are written "\r", as the program's
// texts have them. Of "Да" and "Нет", defaultAnswer is the one that Enter presses: "Нет" where
// "Да" would destroy stored data.
BoxAnswer MessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                     BoxButtons buttons = BoxButtons::Ok, BoxAnswer defaultAnswer = BoxAnswer::Yes);

// The application's default error report: a store error ends the handler it happened in and
// is shown here.
void ShowErrorReport(QWidget* owner, const QString& text);

// The current local moment (day count).
double Now();

// Ends the process at once: no close query, no close handler, nothing written back.
[[noreturn]] void EndProcessNow();
// The same after a store error that leaves the run nothing to go on with: exit status 1.
[[noreturn]] void EndProcessFailed();

// Holds the GUI thread for ms milliseconds.
void Wait(int ms);

// How long the key pad's fade-out takes, in milliseconds.
int FadeOutMs();

// The decimal separator of the user's regional settings, for lock stamps.
char DecimalSeparator();

// The application's title, the text a task bar shows for it.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// How long a hint stays up, for every control that has one.
void SetHintHidePause(int ms);

// From now on, a window of the program that the window manager minimises while a modal window
// is open is shown again at once: with the program blocked behind the modal window, nothing
// else could bring it back. The windows still ask for no minimise button; this covers window
// managers that offer one anyway. Under Wayland, where the title bar is the program's own and
// offers both buttons, a dialog is also kept from being maximised (see Platform.cpp).
void KeepModalWindowsInSight();

// Hands a web page or "mailto:" address to the desktop's default application.
void OpenUrl(const QUrl& url);

// The store of this user, opened (and made, on a first start) when first needed, and checked
// whole before it is handed out; OpenStore opens it at once (throws StoreOpenError).
KeyListStore& Store();
void OpenStore();
// Opens the store at once, reading only its marks; the check of the whole file waits for
// CheckStore or the first Store(). Both throw StoreOpenError, as opening does.
void OpenStoreCheckingLater();
void CheckStore();
// Starts that check on a thread of its own, so that the windows answer while it reads the
// file; whenChecked is then called on the window's thread (unless context is gone or the outcome
// taken by then), and CheckStore gives the outcome at once. CheckStore and Store() called before
// it ends wait for it.
// Does nothing when there is nothing to check or the check runs already.
void CheckStoreApart(QObject* context, std::function<void()> whenChecked);
// The names of the stored lists, also from a store whose check is still to come (naming the
// lists writes nothing). On a first start there is no store yet, and none is made: a run that
// ends in the list picker leaves no folder or file behind.
std::vector<std::string> StoredListNames();
// True when something is at the store's place (a store to open, or a fault to report).
bool StoreFileExists();
// The store's place: DefaultStorePath() unless main chose another folder for this run.
std::string StorePath();
void SetStorePath(std::string path);
void SetStore(std::unique_ptr<KeyListStore> store);

// What the session's flows need now (session/Password.h): the derivation of a password's key, run
// here; what this user's machine remembers of the lists ($XDG_STATE_HOME/orvandeks/); the clock.
SessionContext CurrentContext();
// The same for a flow asked for from window, which stays on screen, disabled and under the busy
// cursor, while the key is derived on a thread of its own (RunWhileBusy). When the session ends
// meanwhile the key is not used: the derivation throws SessionEndedWhileDeriving, which ends the
// flow with nothing written.
SessionContext CurrentContext(QWidget* window);
struct SessionEndedWhileDeriving : std::exception {
    const char* what() const noexcept override { return "the session ended during a derivation"; }
};

// Replacements installed by tests; an empty function means the real thing.
struct Hooks {
    std::function<BoxAnswer(QWidget* owner, const QString& text, const QString& caption,
                            BoxIcon icon, BoxButtons buttons, BoxAnswer defaultAnswer)>
        messageBox;
    std::function<double()> now;
    // Must not return (tests throw); gets the exit status.
    std::function<void(int status)> endProcess;
    std::function<void(int ms)> wait;
    int fadeOutMs = 2000;
    std::function<void(const QUrl& url)> openUrl;
    // Run on the deriving thread before a key is derived for a window (a test holds it there).
    std::function<void()> deriving;
};
Hooks& TestHooks();

} // namespace Platform

// Runs a handler the way the event loop does: a store error ends it and is reported. Connect
// signals to handlers with ConnectGuarded (Guarded.inl).
template <class Handler> void Guarded(QWidget* owner, Handler&& handler);

#include "Guarded.inl"
