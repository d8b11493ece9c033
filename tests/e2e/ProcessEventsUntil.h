#pragma once
// What the end-to-end scripts' small Qt clients share: waiting on a window's state while Qt runs
// its events.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// How long the compositor and the program may take on a busy machine: a bound against a hang,
// never a time a check depends on.
constexpr int kBoundMs = 60000;

// Processes events until the condition holds or the bound has passed; true when it held.
inline bool ProcessEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kBoundMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    return true;
}
