// Presses, in effect, each button of the title bar that Qt's client-side decoration draws on each
// dialog of the program under a Wayland compositor: the decoration's maximise and minimise
// buttons ask the window for those states and its close button sends the window a close, exactly
// as done here (a headless compositor takes no pointer input). Prints one line per case; ends
// with status 0 when every dialog stayed open, shown, at its own size and in the normal state
// after maximise and minimise (and after close, unless the close ended its run as the dialog's
// own close does), and 1 otherwise. A compositor ends a client that breaks the protocol (a
// maximised window that keeps its own size), which shows as this process's end.
#include "Look.h"
#include "Moment.h"
#include "Platform.h"
#include "ProcessEventsUntil.h"
#include "SessionState.h"
#include "Unit2.h"
#include "Unit4.h"
#include "Unit5.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

// Runs the three buttons on the modal dialog that is open, then ends its modal run.
void PressTitleBarButtons(const std::string& name, QDialog* dialog) {
    const QSize size = dialog->size();
    const std::vector<std::pair<const char*, std::function<void(QWindow*)>>> buttons = {
        {"maximise",
         [](QWindow* w) { w->setWindowStates(w->windowStates() ^ Qt::WindowMaximized); }},
        {"minimise", [](QWindow* w) { w->setWindowState(Qt::WindowMinimized); }},
        {"close", [](QWindow* w) { w->close(); }},
    };
    for (const auto& [button, press] : buttons) {
        const std::string buttonName = button; // a lambda cannot capture a structured binding
        press(dialog->windowHandle());
        // The time a compositor's answer takes on a quiet machine, to have it applied before the
        // state is looked at...
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(25);
        }
        bool shown = false, normal = false, ownSize = false;
        const auto ok = [&] {
            QWindow* window = dialog->windowHandle();
            shown = dialog->isVisible() && window && window->isVisible() && window->isExposed();
            normal = window && window->windowStates() == Qt::WindowNoState;
            ownSize = dialog->size() == size;
            // A close may end the dialog's run as its own close does (a message box answers
            // "Нет"); the other two must leave it as it was.
            return (shown && normal && ownSize) || (buttonName == "close" && !dialog->isVisible());
        };
        // ...and, on a busy machine, until the dialog is as it must be again (a minimised
        // dialog's surface is made anew), within the bound.
        const bool passed = ProcessEventsUntil(ok);
        std::printf("%s, %s: %s (shown %d, normal %d, %dx%d)\n", name.c_str(), button,
                    passed ? "ok" : "FAILED", shown, normal, dialog->width(), dialog->height());
        std::fflush(stdout);
        if (!passed)
            ++g_failures;
    }
    dialog->done(QDialog::Accepted);
}

// Opens a dialog modally and has the buttons pressed once it is open and shown by the
// compositor; a dialog that never shows ends the run.
void RunCase(const std::string& name, const std::function<void()>& openModally) {
    auto* poll = new QTimer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, name] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool open = dialog && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        if (!open && clock.elapsed() < kBoundMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (!open) {
            std::printf("%s: not shown within %d s\n", name.c_str(), kBoundMs / 1000);
            std::fflush(stdout);
            std::exit(1);
        }
        PressTitleBarButtons(name, dialog);
    });
    poll->start(50);
    openModally();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Platform::KeepModalWindowsInSight();

    RunCase("password dialog", [] {
        TForm2 dialog;
        dialog.setWindowTitle(QStringLiteral("Ввод действующего пароля"));
        dialog.exec();
    });
    RunCase("list picker", [] {
        TForm4 picker;
        picker.exec();
    });
    RunCase("lock notice", [] {
        SessionState.ListName = "Work";
        SessionState.LockStamp = FormatMoment(LocalNowMoment() + 1.0 / 24, '.');
        TForm5 notice;
        notice.exec();
    });
    RunCase("message box", [] {
        Platform::MessageBox(nullptr, QStringLiteral("Изменить значение 7-го ключа?"),
                             QStringLiteral("Звельта"), Platform::BoxIcon::Question,
                             Platform::BoxButtons::YesNo, Platform::BoxAnswer::No);
    });
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
