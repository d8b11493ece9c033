#include "WhileBusy.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <memory>

namespace {

// Refuses the keyboard while the program is busy.
class RefuseKeys : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key from the window system reaches the window first, and goes no further.
            if (watched->isWindowType() && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                QApplication::beep();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void RunWhileBusy(QWidget* window, const std::function<void()>& work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued to this thread: the loop ends even when the work ends before the loop has begun.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);

    const QPointer<QWidget> busy(window);
    const bool wasEnabled = window->isEnabled();
    window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefuseKeys refuseKeys;
    qApp->installEventFilter(&refuseKeys);

    worker->start();
    loop.exec();
    worker->wait();

    qApp->removeEventFilter(&refuseKeys);
    QApplication::restoreOverrideCursor();
    if (busy)
        busy->setEnabled(wasEnabled);
    if (failure)
        std::rethrow_exception(failure);
}
