// The floor of the toolkit for the idle figures: a bare Qt 6 Widgets window of the key pad's
// size with one 100 ms timer, the shortest interval the key pad runs while it waits.
//
//   zvelta_qt_idle_floor [--title]
//
// With --title the timer also runs the window's title one character on each tick, a Cyrillic
// title as long as the key pad's: on X11 each new title is a property change that the server
// reports back to the program, which wakes it again.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    const bool newTitles = argc > 1 && std::strcmp(argv[1], "--title") == 0;
    QApplication application(argc, argv);
    QWidget window;
    QString title = newTitles ? QStringLiteral("Окно Qt       ") : QStringLiteral("Qt idle floor");
    window.setWindowTitle(title);
    window.resize(418, 116);
    QTimer tick;
    tick.setInterval(100);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        ++ticks;
        if (newTitles) {
            title = title.mid(1) + title.at(0);
            window.setWindowTitle(title);
        }
    });
    tick.start();
    window.show();
    return QApplication::exec();
}
