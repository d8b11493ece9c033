/*
 * Ends the session while modal windows may be open, and defers a continuation until they have all
 * returned. RunModal and ModalStep count each modal window through the shared SessionEnding.
 * EndSession marks the session ending, stores its continuation, and closes popups and visible
 * dialogs. Each dialog's exec then returns, and its ModalStep destructor reports the close. When
 * ModalClosed reports true, the stored continuation is queued on the event loop.
 */
#include "Ending.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace {
std::function<void()> g_afterModals;
std::function<void()> g_keyPadClosedAction;

void RunAfterModals() {
    if (!g_afterModals)
        return;
    // Cleared before queueing, so a later close or a repeated call finds nothing and the
    // continuation runs at most once.
    auto then = std::move(g_afterModals);
    g_afterModals = nullptr;
    // From the event loop, once the handler that opened the last window has returned.
    QTimer::singleShot(0, qApp, std::move(then));
}
} // namespace

SessionEnding& Ending() {
    static SessionEnding ending;
    return ending;
}

ModalStep::ModalStep() {
    Ending().ModalOpened();
}

ModalStep::~ModalStep() {
    if (Ending().ModalClosed())
        RunAfterModals();
}

int RunModal(QDialog& dialog) {
    if (!Ending().MayOpenModal() || dialog.isVisible())
        return QDialog::Rejected;
    ModalStep step;
    return dialog.exec();
}

void EndSession(std::function<void()> then) {
    Ending().End();
    g_afterModals = std::move(then);
    // Popups first (a menu, a drop-down): they hold the mouse and the keyboard.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        // A popup that stays active after close() would keep this loop spinning forever.
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
    // With no modal window counted, no ModalStep destructor will come to run the continuation, so
    // it is queued here.
    if (Ending().OpenModals() == 0)
        RunAfterModals();
}

void KeyPadClosed() {
    EndSession();
    if (g_keyPadClosedAction)
        g_keyPadClosedAction();
}

void SetKeyPadClosedAction(std::function<void()> action) {
    g_keyPadClosedAction = std::move(action);
}
