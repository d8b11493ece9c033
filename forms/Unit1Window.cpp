// Dragging and snapping, the running title, the popup menu, closing and the idle countdown.
#include "Unit1.h"

#include "Ending.h"
#include "IdleCountdown.h"
#include "KeyListStore.h"
#include "Look.h"
#include "Placement.h"
#include "Platform.h"
#include "RunningTitle.h"
#include "SessionState.h"
#include "Texts.h"
#include "Unit3.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

void RestartIdleCountdown() {
    auto& S = SessionState;
    S.IdleSecondsLeft =
        IdleStep(S.IdleSecondsLeft, S.IdleMinutes, IdleEvent::UserActive).SecondsLeft;
}

} // namespace

void TForm1::Panel1MouseDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int X,
                             int Y, std::optional<QPoint> pointer) {
    GrabX = X;
    GrabY = Y;
    PressedAt = pointer.value_or(sender->mapToGlobal(QPoint(X, Y)));
    Dragging = true;
    StartLeft = x();
    StartTop = y();
    if (WindowSystemPlacesWindows() && button == Qt::LeftButton && windowHandle()) {
        // The window system's move takes the mouse until the button is released.
        Dragging = false;
        windowHandle()->startSystemMove();
    }
}

void TForm1::Panel1MouseMove(QWidget* sender, Qt::KeyboardModifiers, int X, int Y,
                             std::optional<QPoint> pointer) {
    if (WindowSystemPlacesWindows())
        return;
    const QPoint now = pointer.value_or(sender->mapToGlobal(QPoint(X, Y)));
    int left = x();
    int top = y();
    if (Dragging) {
        // From the pointer's place on the desktop, not its place in the pressed control: the
        // window system applies a move later, and motions reported before it did would count
        // the same stretch again.
        left = DraggedTo(StartLeft, PressedAt.x(), now.x());
        top = DraggedTo(StartTop, PressedAt.y(), now.y());
    }
    // The rules of the screen under the pointer: a drag that goes on past an edge between two
    // screens carries the window over.
    const TSnappedPlace place =
        SnapOnDesktop(left, top, StartLeft, StartTop, DesktopScreens(), {now.x(), now.y()});
    if (place.Released)
        Dragging = false;
    if (QPoint(place.Left, place.Top) != pos())
        move(place.Left, place.Top);
}

void TForm1::Panel1MouseUp(QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Dragging = false;
}

void TForm1::BuildKeyboardPaths() {
    // The popup menu, wherever the focus is on the key pad: Shift+F10 here, and the Menu key,
    // which reaches the focused control as a context menu request (eventFilter), as desktop
    // programs have it (Alt+Space belongs to the window manager on most desktops). On the key
    // field the Menu key opens the field's own menu instead, so both menus are a key away there.
    auto* openMenu = new QAction(this);
    openMenu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    openMenu->setShortcutContext(Qt::WindowShortcut);
    connect(openMenu, &QAction::triggered, this, [this] { PopupFromKeyboard(); });
    addAction(openMenu);
    // Ctrl+1 .. Ctrl+9 and Ctrl+0 press the ten key buttons, as a click does: a key typed in
    // edit mode never holds Ctrl, so none of them takes a character from it, and the buttons stay
    // out of the Tab order, which Enter and Escape keep as they are.
    for (int n = 1; n <= 10; ++n) {
        auto* press = new QAction(this);
        press->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + n % 10)));
        press->setShortcutContext(Qt::WindowShortcut);
        connect(press, &QAction::triggered, this, [this, n] {
            if (SpeedButton(n)->isVisible() && SpeedButton(n)->isEnabled())
                SpeedButton(n)->click();
        });
        addAction(press);
    }
}

void TForm1::PopupFromKeyboard() {
    QWidget* focus = focusWidget();
    if (!focus || !focus->isVisible())
        focus = Panel1;
    PopupMenu1->popup(focus->mapToGlobal(QPoint(0, focus->height())));
}

void TForm1::Timer2Timer() {
    const QString title = Q(SessionState.TitleText);
    Platform::SetApplicationTitle(title);
    ShowRunningTitle(this, title);
    RotateTitle(SessionState.TitleText);
}

void TForm1::PopupMenu1Popup() {
    auto& S = SessionState;
    // The menu takes the mouse as it opens, so the release of a right-button press that opened
    // it never reaches the surface: without this the window would follow the mouse afterwards.
    Dragging = false;
    N4->setText(S.Password.empty() ? QStringLiteral("Назначить пароль")
                                   : QStringLiteral("Сменить пароль"));
    // An ampersand in the name is shown as one, not taken for an accelerator.
    N9->setText(QStringLiteral("Список ключей [") +
                Q(S.ListName).replace(QLatin1Char('&'), QStringLiteral("&&")) +
                QStringLiteral("]"));
    const bool buttonsView = N15->isChecked();
    for (QAction* item : {N11, N4, N5, N6})
        item->setEnabled(buttonsView);
    N14->setEnabled(!N5->isChecked());
    RestartIdleCountdown();
}

void TForm1::N1Click() {
    close();
}

void TForm1::N2Click() {
    // The About window is created after start-up; before that there is nothing to show.
    if (Form3)
        RunModal(*Form3);
}

void TForm1::FormClose() {
    if (Form3) {
        Form3->Timer1->stop();
        Form3->Timer2->stop();
        // The program ends with the key pad: an About window still open over it (the idle
        // timeout came while it was shown) goes too, ending its modal run.
        if (Form3->isVisible())
            Form3->close();
    }
    try {
        Platform::Store().ClearLockStamp(SessionState.ListName);
    } catch (const StoreError&) {
        // Closing reports nothing. A stamp left behind lies in the past by the next start,
        // which deletes it without showing the lock notice.
    }
    // Fade out; user input waits until the window is gone.
    const int fadeMs = Platform::FadeOutMs();
    if (fadeMs > 0) {
        QElapsedTimer clock;
        clock.start();
        for (qint64 elapsed = 0; elapsed < fadeMs; elapsed = clock.elapsed()) {
            setWindowOpacity(1.0 - static_cast<double>(elapsed) / fadeMs);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(15);
        }
    }
    setWindowOpacity(0.0);
}

void TForm1::Timer3Timer() {
    auto& S = SessionState;
    const IdleCountdown countdown = IdleStep(S.IdleSecondsLeft, S.IdleMinutes, IdleEvent::Second);
    S.IdleSecondsLeft = countdown.SecondsLeft;
    if (countdown.LimitReached) {
        Timer3->stop();
        // Still inside the start-up dialogs: the key pad was never shown and the program-wide
        // windows do not exist yet. The run ends here, leaving a lock stamp in place.
        if (!WasShown())
            Platform::EndProcessNow();
        Label3->setText(QStringLiteral("00:00"));
        QCoreApplication::processEvents();
        Platform::Wait(1000);
        IdleLimitReached();
    }
    Label3->setText(QString::fromStdString(CountdownText(S.IdleSecondsLeft)));
    Label3->setAccessibleDescription(Label3->text());
    Label3->adjustSize(); // the label sizes itself to its text
}

EndingPlace TForm1::WhereEnding() const {
    EndingPlace place;
    place.keyPadShown = WasShown();
    place.openModals = Ending().OpenModals();
    // While a password is being assigned the one in memory is not yet the list's.
    place.passwordAssigned = !assigning_ && !SessionState.Password.empty();
    place.ending = SessionEnded();
    return place;
}

void TForm1::IdleLimitReached() {
    switch (IdleLimitStep(WhereEnding())) {
    case EndingStep::EndNow:
        Platform::EndProcessNow();
    case EndingStep::EndModalWindows:
        // The handlers waiting in the open windows return first; then the step is decided
        // again, with the list's password as they leave it.
        EndSession([this] { IdleLimitReached(); });
        return;
    case EndingStep::CloseKeyPad:
        close();
        return;
    }
}

void TForm1::Edit1Change() {
    RestartIdleCountdown();
}

void TForm1::FormActivate() {
    RestartIdleCountdown();
}
