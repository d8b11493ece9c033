#include "Platform.h"

#include "Ending.h"
#include "KeyListStore.h"
#include "ListMemory.h"
#include "Look.h"
#include "Moment.h"
#include "Password.h"
#include "SessionState.h"
#include "WhileBusy.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <utility>

#include <sys/stat.h>

namespace Platform {
namespace {

bool IsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The store's place when the user chose a folder (the setting or the command line).
std::string g_storePath;
std::unique_ptr<KeyListStore> g_store;
// The store was opened with its whole-file check left for later (OpenStoreCheckingLater).
bool g_storeUnchecked = false;

// The store's whole-file check running on a thread of its own (CheckStoreApart), and what it
// found; read once the thread has ended. Defined after the store, so that it ends first.
struct CheckApart {
    std::unique_ptr<QThread> thread;
    bool checked = false; // false: the check is left to the store's own connection
    std::exception_ptr failure;

    ~CheckApart() { Wait(); }
    void Wait() {
        if (thread)
            thread->wait();
    }
    // Waits for the check and forgets it.
    void Drop() {
        Wait();
        thread.reset();
        failure = nullptr;
    }
};
CheckApart g_checkApart;
QString g_applicationTitle;

// Shows every control's hint for as long as the program asks, not Qt's few seconds.
class HintPause : public QObject {
public:
    int ms = 10000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), ms);
        return true;
    }
};

// Shows a dialog's window anew, on a new surface in the normal state at the dialog's size (given
// a size, at that fixed size): with QWidget's own hide and show, since QDialog's would end the
// modal run. The old surface goes first: a state or size changed on a surface the compositor
// has maximised breaks the protocol, and the compositor ends the program for it.
void ShowAnew(QWidget* dialog, QSize fixedSize = {}) {
    const bool shown = dialog->isVisible();
    if (shown)
        dialog->QWidget::setVisible(false);
    if (QWindow* window = dialog->windowHandle())
        window->setWindowStates(Qt::WindowNoState);
    if (fixedSize.isValid())
        dialog->setFixedSize(fixedSize);
    if (!shown)
        return;
    dialog->QWidget::setVisible(true);
    dialog->raise();
    dialog->activateWindow();
}

// A maximised dialog has taken the compositor's size: it gets its fixed size back on a new
// surface.
class BackFromMaximised : public QObject {
public:
    BackFromMaximised(QWidget* dialog, QSize own) : QObject(dialog), own_(own) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = static_cast<QWidget*>(watched);
        if (event->type() != QEvent::Resize || watched != parent() || dialog->size() == own_)
            return false;
        dialog->removeEventFilter(this);
        QTimer::singleShot(0, dialog, [dialog, own = own_] { ShowAnew(dialog, own); });
        deleteLater();
        return false;
    }

private:
    QSize own_;
};

// A dialog of fixed size under Wayland: a client-side title bar that offers maximise and
// minimise whatever the window asks for. A maximised window must take the size the compositor
// gives it, which a fixed-size dialog cannot (the compositor ends the program for it): the
// dialog may grow for that moment, and is then shown anew at its own size (taking the state back
// would leave it at the compositor's size until the compositor answers, which it may never do).
// A minimised one is hidden for good (the protocol tells nobody, and nothing brings it back), so
// it is shown anew as well. The dialog's modal run goes on throughout.
void KeepDialogNormal(QWidget* dialog) {
    QWindow* window = dialog->windowHandle();
    if (!window || window->property("zvelta.keptNormal").toBool())
        return;
    window->setProperty("zvelta.keptNormal", true);
    auto onState = [dialog](Qt::WindowState state) {
        if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen) {
            if (dialog->maximumSize() == dialog->minimumSize()) {
                new BackFromMaximised(dialog, dialog->minimumSize());
                dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
        } else if (state == Qt::WindowMinimized) {
            QTimer::singleShot(0, dialog, [dialog] { ShowAnew(dialog); });
        }
    };
    QObject::connect(window, &QWindow::windowStateChanged, dialog, onState);
}

// Undoes a window manager's minimise of a window while a modal window is open, and keeps the
// dialogs unmaximised and in sight under Wayland (see KeepModalWindowsInSight).
class ModalWindowsInSight : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && IsWayland()) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                KeepDialogNormal(dialog);
            return false;
        }
        if (event->type() != QEvent::WindowStateChange)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !window->isMinimized() ||
            !QApplication::activeModalWidget())
            return false;
        // After the state change has been handled; showing again from inside it is lost.
        QTimer::singleShot(0, window, [window] {
            if (!window->isMinimized() || !QApplication::activeModalWidget())
                return;
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->raise();
                modal->activateWindow();
            }
        });
        return false;
    }
};

// A message box that opens where the eye is: centred over the window that leads to it, or on the
// screen the key pad is on (OpenAt), never where Qt centres it over a hidden owner (the key pad
// before it is first shown, at the screen's corner).
class ProgramMessageBox : public QMessageBox {
public:
    ProgramMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner)
        : QMessageBox(icon, caption, text, NoButton, owner) {
        // The modal window open at the time (the dialog that checked what was typed), else the
        // owner's window.
        QWidget* modal = QApplication::activeModalWidget();
        leading_ = modal && modal->isVisible() ? modal : owner ? owner->window() : nullptr;
    }

protected:
    // A message box fits itself to its text again on every layout request, at a fixed size; while
    // the compositor has it maximised that size would break the protocol (see KeepDialogNormal),
    // so it waits until the box is shown anew.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && windowHandle() &&
            (windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return QDialog::event(event);
        return QMessageBox::event(event);
    }

    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            OpenAt(this, leading_);
    }

private:
    QPointer<QWidget> leading_;
};

} // namespace

Hooks& TestHooks() {
    static Hooks hooks;
    return hooks;
}

BoxAnswer MessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                     BoxButtons buttons, BoxAnswer defaultAnswer) {
    // Once the session is ending no box opens; a Yes/No question counts as answered No.
    if (!Ending().MayOpenModal())
        return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
    ModalStep step;
    if (TestHooks().messageBox)
        return TestHooks().messageBox(owner, text, caption, icon, buttons, defaultAnswer);

    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                                   QMessageBox::Information, QMessageBox::Question};
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ProgramMessageBox box(kIcons[static_cast<int>(icon)], caption, shown, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* yes = nullptr;
    if (buttons == BoxButtons::YesNo) {
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        // The default button also has the focus when the box opens.
        box.setDefaultButton(defaultAnswer == BoxAnswer::No ? no : yes);
        box.setEscapeButton(no);
    } else {
        box.setEscapeButton(box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole));
    }
    box.exec();
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void ShowErrorReport(QWidget* owner, const QString& text) {
    MessageBox(owner, text, QStringLiteral("Звельта"), BoxIcon::Error);
}

double Now() {
    return TestHooks().now ? TestHooks().now() : LocalNowMoment();
}

void EndProcessNow() {
    if (TestHooks().endProcess)
        TestHooks().endProcess(0);
    WipeSessionSecrets();
    std::_Exit(0);
}

void EndProcessFailed() {
    if (TestHooks().endProcess)
        TestHooks().endProcess(1);
    WipeSessionSecrets();
    std::_Exit(1);
}

void Wait(int ms) {
    if (TestHooks().wait)
        TestHooks().wait(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

int FadeOutMs() {
    return TestHooks().fadeOutMs;
}

char DecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

void SetApplicationTitle(const QString& title) {
    g_applicationTitle = title;
}
QString ApplicationTitle() {
    return g_applicationTitle;
}

void SetHintHidePause(int ms) {
    static HintPause* filter = nullptr;
    if (!filter) {
        filter = new HintPause;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    filter->ms = ms;
}

void KeepModalWindowsInSight() {
    static ModalWindowsInSight* filter = nullptr;
    if (!filter) {
        filter = new ModalWindowsInSight;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

void OpenUrl(const QUrl& url) {
    if (TestHooks().openUrl)
        TestHooks().openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

KeyListStore& Store() {
    if (!g_store)
        OpenStore();
    CheckStore();
    return *g_store;
}

void OpenStore() {
    g_checkApart.Drop();
    g_store = std::make_unique<KeyListStore>(StorePath());
    g_storeUnchecked = false;
}

void OpenStoreCheckingLater() {
    g_checkApart.Drop();
    g_store = std::make_unique<KeyListStore>(StorePath(), KeyListStore::Check::Later);
    g_storeUnchecked = true;
}

void CheckStore() {
    if (!g_store || !g_storeUnchecked)
        return;
    // A store that fails its check stays unchecked: every later use checks it again and fails
    // the same way.
    if (g_checkApart.thread) {
        g_checkApart.Wait();
        g_checkApart.thread.reset();
        if (g_checkApart.failure)
            std::rethrow_exception(std::exchange(g_checkApart.failure, nullptr));
        if (g_checkApart.checked) {
            g_storeUnchecked = false;
            return;
        }
    }
    g_store->CheckSoundness();
    g_storeUnchecked = false;
}

void CheckStoreApart(QObject* context, std::function<void()> whenChecked) {
    if (!g_store || !g_storeUnchecked || g_checkApart.thread)
        return;
    const KeyListStore* store = g_store.get();
    g_checkApart.thread.reset(QThread::create([store] {
        try {
            g_checkApart.checked = store->CheckSoundnessApart();
        } catch (...) {
            g_checkApart.failure = std::current_exception();
        }
    }));
    // Only while its outcome is still to be taken: a Store() that waited for it took it.
    QThread* started = g_checkApart.thread.get();
    QObject::connect(started, &QThread::finished, context,
                     [started, whenChecked = std::move(whenChecked)] {
                         if (g_checkApart.thread.get() == started)
                             whenChecked();
                     });
    g_checkApart.thread->start();
}

bool StoreFileExists() {
    struct stat info {};
    // Anything there, a dangling link or a folder included, is opened and reported; only a
    // place that is plainly empty is left alone.
    return ::lstat(StorePath().c_str(), &info) == 0 || errno != ENOENT;
}

std::vector<std::string> StoredListNames() {
    if (g_store) {
        try {
            return g_store->ListNames();
        } catch (const StoreError&) {
            // A store still to be checked that fails to list its names is checked now, so
            // that a damaged file is reported as damaged, as when it is checked at opening.
            CheckStore();
            throw;
        }
    }
    if (!StoreFileExists())
        return {};
    return Store().ListNames();
}

std::string StorePath() {
    return g_storePath.empty() ? DefaultStorePath() : g_storePath;
}

void SetStorePath(std::string path) {
    g_storePath = std::move(path);
}

void SetStore(std::unique_ptr<KeyListStore> store) {
    g_checkApart.Drop();
    g_store = std::move(store);
    g_storeUnchecked = false;
}

SessionContext CurrentContext() {
    SessionContext context;
    context.Memory.emplace(DefaultMemoryPath());
    context.Now = static_cast<std::uint64_t>(std::time(nullptr));
    return context;
}

SessionContext CurrentContext(QWidget* window) {
    SessionContext context = CurrentContext();
    context.Derive = [window](std::string_view password, const KeyDerivation& derivation) {
        std::optional<SecretKey> key;
        RunWhileBusy(window, [&] {
            if (TestHooks().deriving)
                TestHooks().deriving();
            key = DeriveKey(password, derivation);
        });
        if (SessionEnded())
            throw SessionEndedWhileDeriving();
        return key;
    };
    return context;
}

} // namespace Platform
