// Звельта: keeps short secret keys in password-protected lists and hands any of them to the
// clipboard with one click.

#include "Ending.h"
#include "KeyListStore.h"
#include "Look.h"
#include "Platform.h"
#include "ProgramWindows.h"
#include "SessionState.h"
#include "StoreMessages.h"
#include "Unit1.h"
#include "Version.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kHelpText =
    "Использование: zvelta [--help] [--version]\n"
    "\n"
    "Звельта хранит короткие секретные ключи в именованных списках, защищённых паролем,\n"
    "и одним нажатием копирует любой из них в буфер обмена.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию программы и выйти\n"
    "\n"
    "Списки хранятся в файле $XDG_DATA_HOME/orvandeks/store.sqlite3\n"
    "(по умолчанию ~/.local/share/orvandeks/store.sqlite3).\n";

// Answers --help and --version the way every command-line program does. Runs before anything
// else, so neither needs a display nor touches the store. Returns true when it has answered.
bool AnsweredCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelpText, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zvelta %s\n", ZVELTA_VERSION);
            return true;
        }
    }
    return false;
}

// The key pad places itself and snaps to the screen edges, which a Wayland client may not do.
// Where an X server is reachable (XWayland included) it is used instead; Wayland remains the
// fallback. A platform the user chose stays as chosen.
void PreferX11() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((chosen == nullptr || *chosen == '\0') && display != nullptr && *display != '\0')
        ::setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
}

// The process holds passwords and keys in clear: no core file may keep them, and no other
// process of the user may read its memory through ptrace or /proc/PID/mem.
void MakeNotDumpable() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // The session record is kept out of swap: a password or key of up to 15 bytes lives inside
    // it (longer ones are on the ordinary heap). The derived key has locked memory of its own.
    sodium_mlock(&SessionState, sizeof SessionState);
}

// SIGTERM, SIGINT and SIGHUP (the session's logout) end the program at once, writing nothing,
// as the other immediate endings do. The handler only writes a byte to a pipe; the event loop,
// modal windows' own loops included, reads it between two handlers, so no store write is cut.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnEndingSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void EndOnSignals(QApplication& application) {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { Platform::EndProcessNow(); });
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    MakeNotDumpable();
    if (AnsweredCommandLine(argc, argv))
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    PreferX11();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zvelta"));
    QApplication::setDesktopFileName(QStringLiteral("zvelta"));
    QApplication::setApplicationVersion(QStringLiteral(ZVELTA_VERSION));
    QApplication::setWindowIcon(Picture("zvelta"));
    Platform::KeepModalWindowsInSight();

    EndOnSignals(application);

    // A store that is there is opened (and checked) before any window; a first start makes
    // one only once a list has been named, so that "Отмена" in the picker leaves nothing.
    try {
        if (Platform::StoreFileExists())
            Platform::OpenStore();
    } catch (const StoreOpenError& error) {
        Platform::ShowErrorReport(nullptr, StoreErrorText(error));
        return 1;
    }

    // Creating the key pad runs the whole start-up, dialogs included, before the loop starts.
    Form1 = new TForm1;
    Form1->FormCreate();
    CreateProgramWindows(Form1);
    // The program ends with its key pad, whatever window is still open.
    SetKeyPadClosedAction([] { QCoreApplication::quit(); });
    Form1->show();
    const int result = QApplication::exec();
    DestroyProgramWindows();
    delete Form1;
    WipeSessionSecrets();
    return result;
}
