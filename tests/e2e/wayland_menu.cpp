// Opens the key pad's menu as a right click near the pad's bottom-right corner does, under a
// Wayland compositor, and keeps it open for a screenshot. Prints "pad shown" once the compositor
// shows the pad, opens the menu when F12 comes, prints "menu open" once the menu is shown, then
// waits until the file given as the only argument exists (the script makes it when it has
// looked), closes the menu and ends with status 0; status 1 when the pad or the menu is not shown
// within the bound. Where the compositor put the menu is read from the protocol (WAYLAND_DEBUG)
// and from the compositor, not from here: a Wayland client does not know where its windows are.
#include "ProcessEventsUntil.h"
#include "SessionState.h"
#include "Unit1.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

bool Exposed(const QWidget& widget) {
    return widget.isVisible() && widget.windowHandle() && widget.windowHandle()->isExposed();
}

// Runs an action at the press of one key, which it keeps from the windows.
class OnKey : public QObject {
public:
    OnKey(int key, std::function<void()> action) : key_(key), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != key_)
            return false;
        if (event->type() == QEvent::KeyPress)
            action_();
        return true;
    }

private:
    int key_;
    std::function<void()> action_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file that ends the run>\n", argv[0]);
        return 2;
    }
    const QString doneFile = QString::fromLocal8Bit(argv[1]);

    TForm1 pad;
    // No session runs here: the running title and the idle countdown stay still.
    pad.Timer2->stop();
    pad.Timer3->stop();
    SessionState.ListName = "Work";
    pad.N12Click(); // the first page, as a start-up leaves the pad
    pad.show();
    if (!ProcessEventsUntil([&] { return Exposed(pad); })) {
        std::printf("the key pad was not shown within %d s\n", kBoundMs / 1000);
        return 1;
    }
    // A right click on the pad's surface a few pixels from its bottom-right corner, made when F12
    // comes: Qt asks for a popup menu only with an input event's serial, and the headless
    // compositor has a keyboard (a virtual one) but no pointer.
    const QPoint click(pad.width() - 4, pad.height() - 4);
    OnKey opener(Qt::Key_F12, [&] { pad.PopupMenu1->popup(pad.mapToGlobal(click)); });
    application.installEventFilter(&opener);
    std::printf("pad shown\n");
    std::fflush(stdout);
    if (!ProcessEventsUntil([&] { return Exposed(*pad.PopupMenu1); })) {
        std::printf("the menu was not shown within %d s\n", kBoundMs / 1000);
        return 1;
    }
    std::printf("menu open: pad %dx%d, menu %dx%d asked at %d,%d of the pad\n", pad.width(),
                pad.height(), pad.PopupMenu1->width(), pad.PopupMenu1->height(), click.x(),
                click.y());
    std::fflush(stdout);
    const bool told = ProcessEventsUntil([&] { return QFileInfo::exists(doneFile); });
    pad.PopupMenu1->close();
    return told ? 0 : 1;
}
