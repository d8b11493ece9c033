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
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sodium.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kHelpText =
    "Usage: zvelta [--help] [--version]\n"
    "\n"
    "Zvelta (Звельта) keeps short secret keys in named, password-protected lists and\n"
    "copies any of them to the clipboard with one click. Start it from the desktop's\n"
    "menu; its windows speak Russian. First steps: man zvelta.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the program's version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, -style STYLE, ...) are passed on.\n"
    "The lists are kept in $XDG_DATA_HOME/orvandeks/store.sqlite3\n"
    "(by default ~/.local/share/orvandeks/store.sqlite3).\n";

// Qt's own command-line options, which QApplication takes out of argv: those followed by a
// value, then those without one. Qt also takes them with two dashes, and the style options
// also as -style=NAME.
constexpr const char* kQtOptionsWithValue[] = {"-platform",      "-platformpluginpath",
                                               "-platformtheme", "-plugin",
                                               "-display",       "-style",
                                               "-stylesheet",    "-qwindowgeometry",
                                               "-geometry",      "-qwindowtitle",
                                               "-title",         "-qwindowicon",
                                               "-icon",          "-session",
                                               "-name",          "-qmljsdebugger"};
constexpr const char* kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

bool Is(const char* arg, const char* option) {
    return std::strcmp(arg, option) == 0;
}

struct CommandLine {
    enum class Answer { Run, Help, Version, Unknown } answer = Answer::Run;
    std::string refusal;        // for Unknown: the line that says what was not understood
    bool platformGiven = false; // -platform or -display: the user chose the window system
};

// Reads the command line before Qt sees it, so that --help and --version need no display and
// an argument that is not understood is reported instead of being ignored. The first argument
// that answers or is not understood decides.
CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    const auto refuse = [&line](const char* what, const char* arg) {
        line.answer = CommandLine::Answer::Unknown;
        line.refusal = std::string(what) + " '" + arg + "'; try 'zvelta --help'";
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (Is(arg, "--help") || Is(arg, "-h")) {
            line.answer = CommandLine::Answer::Help;
            return line;
        }
        if (Is(arg, "--version")) {
            line.answer = CommandLine::Answer::Version;
            return line;
        }
        if (arg[0] != '-')
            return refuse("unexpected argument", arg);
        const char* option = arg[1] == '-' ? arg + 1 : arg;
        if (std::strncmp(option, "-style=", 7) == 0 ||
            std::strncmp(option, "-stylesheet=", 12) == 0)
            continue;
        if (std::any_of(std::begin(kQtFlags), std::end(kQtFlags),
                        [option](const char* flag) { return Is(option, flag); }))
            continue;
        const bool takesValue =
            std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue),
                        [option](const char* known) { return Is(option, known); });
        if (!takesValue || i + 1 >= argc)
            return refuse(takesValue ? "option without its value" : "unknown option", arg);
        line.platformGiven =
            line.platformGiven || Is(option, "-platform") || Is(option, "-display");
        ++i;
    }
    return line;
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without a platform chosen and without an X or Wayland display, Qt could only abort with its
// own advice; one plain line says what is wrong instead.
bool NoGraphicalSession(const CommandLine& line) {
    return !line.platformGiven && !IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") &&
           !IsSet("WAYLAND_DISPLAY");
}

// The windows speak Russian, so Qt's own texts (the context menu of an entry field, the
// standard buttons) do too, whatever the locale. Without the catalogue they stay English.
void LoadQtRussian(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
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
    const CommandLine line = ReadCommandLine(argc, argv);
    switch (line.answer) {
    case CommandLine::Answer::Help:
        std::fputs(kHelpText, stdout);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case CommandLine::Answer::Version:
        std::printf("zvelta %s\n", ZVELTA_VERSION);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case CommandLine::Answer::Unknown:
        std::fprintf(stderr, "%s\n", line.refusal.c_str());
        return 2;
    case CommandLine::Answer::Run:
        break;
    }
    if (NoGraphicalSession(line)) {
        std::fputs("no graphical session found: start zvelta from the desktop\n", stderr);
        return EXIT_FAILURE;
    }
    PreferX11();

    QApplication application(argc, argv);
    LoadQtRussian(application);
    QApplication::setApplicationName(QStringLiteral("zvelta"));
    QApplication::setDesktopFileName(QStringLiteral("zvelta"));
    QApplication::setApplicationVersion(QStringLiteral(ZVELTA_VERSION));
    QApplication::setWindowIcon(Picture("zvelta"));
    Platform::KeepModalWindowsInSight();

    EndOnSignals(application);

    // A store that is there is opened before any window, and a foreign or unreadable one
    // refused here; its whole-file check runs once the picker is painted, before any list is
    // read or written (Platform::Store). A first start makes a store only once a list has been
    // named, so that "Отмена" in the picker leaves nothing.
    try {
        if (Platform::StoreFileExists())
            Platform::OpenStoreCheckingLater();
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
