// Звельта: keeps short secret keys in password-protected lists and hands any of them to the
// clipboard with one click.

#include "Ending.h"
#include "KeyListStore.h"
#include "ListForms.h"
#include "Look.h"
#include "Password.h"
#include "Platform.h"
#include "ProgramWindows.h"
#include "SessionState.h"
#include "StoreFolder.h"
#include "StoreMessageText.h"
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
#include <mutex>
#include <optional>
#include <sodium.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Qt's own command-line options, which QApplication takes out of argv: those followed by a
// value (with the value's name for --help), then those without one. Qt also takes them with two
// dashes, and the style options also as -style=NAME.
struct QtOption {
    const char* name;
    const char* value;
};
constexpr QtOption kQtOptionsWithValue[] = {
    {"-platform", "NAME"},      {"-platformpluginpath", "PATH"},
    {"-platformtheme", "NAME"}, {"-plugin", "NAME"},
    {"-display", "DISPLAY"},    {"-style", "STYLE"},
    {"-stylesheet", "FILE"},    {"-qwindowgeometry", "GEOMETRY"},
    {"-geometry", "GEOMETRY"},  {"-qwindowtitle", "TITLE"},
    {"-title", "TITLE"},        {"-qwindowicon", "FILE"},
    {"-icon", "FILE"},          {"-session", "ID"},
    {"-name", "NAME"},          {"-qmljsdebugger", "SETTINGS"}};
constexpr const char* kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// The help names every option the program takes; Qt's are listed from the tables the command line
// is read with, so the two cannot differ.
std::string HelpText() {
    std::string text =
        "Usage: zvelta [--help | --version | --list-forms] [--store-folder FOLDER]\n"
        "              [QT-OPTION...]\n"
        "\n"
        "Zvelta (Звельта) keeps short secret keys in named, password-protected lists and\n"
        "copies any of them to the clipboard with one click. Start it from the desktop's\n"
        "menu; its windows speak Russian. First steps: man zvelta.\n"
        "\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the program's version and exit\n"
        "      --list-forms\n"
        "                 print each list's name, a tab and the form it is stored in:\n"
        "                 'sealed record', 'sealed values' (sealed by the version before\n"
        "                 4.00), 'not sealed' (3.02's form, readable from any copy of the\n"
        "                 store) or 'no password'; asks no password, writes nothing\n"
        "\n"
        "Qt's own options, passed on to Qt (also with two dashes; -style=STYLE and\n"
        "-stylesheet=FILE in one word):\n";
    std::string line;
    const auto add = [&text, &line](const std::string& option) {
        if (!line.empty() && line.size() + 2 + option.size() > 80) {
            text += line + "\n";
            line.clear();
        }
        line += "  " + option;
    };
    for (const QtOption& option : kQtOptionsWithValue)
        add(std::string(option.name) + " " + option.value);
    for (const char* flag : kQtFlags)
        add(flag);
    text += line + "\n";
    text += "\n"
            "The lists are kept in $XDG_DATA_HOME/orvandeks/store.sqlite3\n"
            "(by default ~/.local/share/orvandeks/store.sqlite3), or in the folder that a\n"
            "line store-folder=FOLDER of $XDG_CONFIG_HOME/orvandeks/zvelta.conf chooses\n"
            "(by default ~/.config/orvandeks/zvelta.conf).\n";
    return text;
}

bool Is(const char* arg, const char* option) {
    return std::strcmp(arg, option) == 0;
}

struct CommandLine {
    enum class Answer { Run, Help, Version, ListForms, Unknown } answer = Answer::Run;
    std::string refusal;  // for Unknown: the line that says what was not understood
    std::string platform; // -platform NAME: the window systems the user chose
    std::string display;  // -display DISPLAY: the X display the user chose
    std::optional<std::string> storeFolder; // --store-folder FOLDER
};

// Reads the command line before Qt sees it, so that --help and --version need no display and
// an argument that is not understood is reported instead of being ignored. An argument that is
// not understood decides wherever it stands; otherwise the first of --help, --version and
// --list-forms does.
CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    const auto refuse = [&line](const char* what, const char* arg) {
        line.answer = CommandLine::Answer::Unknown;
        line.refusal = std::string(what) + " '" + arg + "'; try 'zvelta --help'";
        return line;
    };
    const auto answer = [&line](CommandLine::Answer given) {
        if (line.answer == CommandLine::Answer::Run)
            line.answer = given;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (Is(arg, "--help") || Is(arg, "-h")) {
            answer(CommandLine::Answer::Help);
            continue;
        }
        if (Is(arg, "--version")) {
            answer(CommandLine::Answer::Version);
            continue;
        }
        if (Is(arg, "--list-forms")) {
            answer(CommandLine::Answer::ListForms);
            continue;
        }
        if (Is(arg, "--store-folder")) {
            if (i + 1 >= argc)
                return refuse("option without its value", arg);
            line.storeFolder = argv[++i];
            continue;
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
                        [option](const QtOption& known) { return Is(option, known.name); });
        if (!takesValue || i + 1 >= argc)
            return refuse(takesValue ? "option without its value" : "unknown option", arg);
        ++i;
        if (Is(option, "-platform"))
            line.platform = argv[i];
        else if (Is(option, "-display"))
            line.display = argv[i];
    }
    return line;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Without a platform chosen and without an X or Wayland display, Qt could only abort with its
// own advice; one plain line says what is wrong instead.
bool NoGraphicalSession(const CommandLine& line) {
    return line.platform.empty() && line.display.empty() &&
           Environment("QT_QPA_PLATFORM").empty() && Environment("DISPLAY").empty() &&
           Environment("WAYLAND_DISPLAY").empty();
}

// The line for a window system that is set but cannot be reached: it names what Qt was to open,
// the platforms the user chose (-platform, QT_QPA_PLATFORM) or else the displays that are set.
// Read before PreferX11 adds its own choice.
std::string UnreachableDisplayLine(const CommandLine& line) {
    const std::string xDisplay = line.display.empty() ? Environment("DISPLAY") : line.display;
    const std::string waylandDisplay = Environment("WAYLAND_DISPLAY");
    const auto x = [&xDisplay] {
        return xDisplay.empty() ? std::string("the X display (DISPLAY is not set)")
                                : "the X display '" + xDisplay + "'";
    };
    const auto wayland = [&waylandDisplay] {
        return "the Wayland display '" + (waylandDisplay.empty() ? "wayland-0" : waylandDisplay) +
               "'";
    };
    std::vector<std::string> names;
    const std::string chosen =
        line.platform.empty() ? Environment("QT_QPA_PLATFORM") : line.platform;
    if (chosen.empty()) {
        if (!xDisplay.empty())
            names.push_back(x());
        if (!waylandDisplay.empty())
            names.push_back(wayland());
    }
    // A platform list is NAME[:ARGUMENTS] entries separated by ';', tried in turn.
    for (std::size_t start = 0; start < chosen.size();) {
        const std::size_t end = std::min(chosen.find(';', start), chosen.size());
        const std::string entry = chosen.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb")
            names.push_back(x());
        else if (name.starts_with("wayland"))
            names.push_back(wayland());
        else if (!name.empty())
            names.push_back("the window system '" + name + "'");
        start = end + 1;
    }
    std::string text = "cannot reach ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : " nor ") + names[i];
    return text + ": start zvelta from the desktop";
}

// What Qt says while it opens the window system is held back until the application is made.
// When no platform can be opened Qt ends with a fatal message after its own advice (to
// reinstall the program) and an abort; the program says instead, in one line, which display it
// could not reach, and ends with status 1, before any window or store. Once the application is
// made, what was held back is passed on as it came.
struct HeldQtMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::string g_unreachableDisplayLine;
QtMessageHandler g_passOnQtMessage = nullptr;
std::mutex g_heldQtMessagesMutex; // Qt's event threads may speak while the main thread opens
std::vector<HeldQtMessage> g_heldQtMessages;

void HoldQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", g_unreachableDisplayLine.c_str());
        std::_Exit(EXIT_FAILURE);
    }
    const std::lock_guard lock(g_heldQtMessagesMutex);
    g_heldQtMessages.push_back({type, context.category ? context.category : "default", text});
}

void HoldQtMessages(const CommandLine& line) {
    g_unreachableDisplayLine = UnreachableDisplayLine(line);
    g_passOnQtMessage = qInstallMessageHandler(HoldQtMessage);
}

void PassOnHeldQtMessages() {
    qInstallMessageHandler(g_passOnQtMessage);
    const std::lock_guard lock(g_heldQtMessagesMutex);
    for (const HeldQtMessage& held : g_heldQtMessages)
        g_passOnQtMessage(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.c_str()),
                          held.text);
    g_heldQtMessages.clear();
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
// fallback where it can be reached at all: without a runtime folder only a display given by its
// full path can (and the Wayland library would only add a line of its own to the one that names
// the X display). A platform the user chose stays as chosen.
void PreferX11() {
    if (!Environment("QT_QPA_PLATFORM").empty() || Environment("DISPLAY").empty())
        return;
    const bool waylandReachable =
        !Environment("XDG_RUNTIME_DIR").empty() || Environment("WAYLAND_DISPLAY").starts_with('/');
    ::setenv("QT_QPA_PLATFORM", waylandReachable ? "xcb;wayland" : "xcb", 1);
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

// A message box's words on the standard error, a line for each of its lines.
void PrintMessage(std::string words) {
    std::replace(words.begin(), words.end(), '\r', '\n');
    std::fprintf(stderr, "%s\n", words.c_str());
}

// Prints the form each list is stored in (ListForms.h), from the store opened read-only with the
// checks of a start: no password, no display, nothing written. Without a store there is nothing
// to print. A store that cannot be read is told in the words a start shows, with status 1.
int ListForms() {
    std::string words;
    try {
        if (Platform::StoreFileExists()) {
            KeyListStore store(Platform::StorePath(), KeyListStore::Check::AtOpen,
                               KeyListStore::Access::ReadOnly);
            std::fputs(ListFormsText(store).c_str(), stdout);
        }
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const StoreError& error) {
        words = StoreErrorMessage(error.Failure());
    } catch (const std::exception& error) {
        words = UnexpectedFailureMessage(error);
    }
    PrintMessage(words);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    MakeNotDumpable();
    SetNewSealParams(StandardSealParams);
    const CommandLine line = ReadCommandLine(argc, argv);
    switch (line.answer) {
    case CommandLine::Answer::Help:
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case CommandLine::Answer::Version:
        std::printf("zvelta %s\n", ZVELTA_VERSION);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case CommandLine::Answer::Unknown:
        std::fprintf(stderr, "%s\n", line.refusal.c_str());
        return 2;
    case CommandLine::Answer::ListForms:
    case CommandLine::Answer::Run:
        break;
    }
    const std::string settingPath = SettingFilePath();
    const StoreFolderChoice storeFolder =
        ChooseStoreFolder(line.storeFolder, ReadSettingFile(settingPath));
    if (storeFolder.refused && storeFolder.source == StoreFolderSource::CommandLine) {
        std::fprintf(stderr,
                     "--store-folder needs an absolute path, not '%s'; try 'zvelta --help'\n",
                     storeFolder.folder.c_str());
        return 2;
    }
    // A refused setting is told in the words of a start, and the run ends: the store is not
    // opened anywhere else than the user said.
    const std::string settingRefusal =
        storeFolder.refused ? StoreFolderSettingMessage(settingPath, storeFolder.folder) : "";
    if (!storeFolder.refused)
        Platform::SetStorePath(StorePathIn(storeFolder.folder));
    if (line.answer == CommandLine::Answer::ListForms) {
        if (!settingRefusal.empty()) {
            PrintMessage(settingRefusal);
            return EXIT_FAILURE;
        }
        return ListForms();
    }
    if (NoGraphicalSession(line)) {
        std::fputs("no graphical session found: start zvelta from the desktop\n", stderr);
        return EXIT_FAILURE;
    }
    HoldQtMessages(line);
    PreferX11();

    QApplication application(argc, argv);
    PassOnHeldQtMessages();
    LoadQtRussian(application);
    QApplication::setApplicationName(QStringLiteral("zvelta"));
    QApplication::setDesktopFileName(QStringLiteral("zvelta"));
    QApplication::setApplicationVersion(QStringLiteral(ZVELTA_VERSION));
    QApplication::setWindowIcon(Picture("zvelta"));
    Platform::KeepModalWindowsInSight();

    EndOnSignals(application);
    if (!settingRefusal.empty()) {
        Platform::ShowErrorReport(nullptr, QString::fromStdString(settingRefusal));
        return 1;
    }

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
