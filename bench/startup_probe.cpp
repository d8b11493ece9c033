// Launches a program on the current X display and reports how long it took until a top-level
// window of that process with the given title was mapped, and the process's peak resident
// memory (VmHWM) at that moment. The program is then ended: only its start-up is measured.
//
//   zvelta_startup_probe [--timeout SECONDS] [--signal-end] TITLE COMMAND [ARGUMENTS...]
//
// Prints "<milliseconds> <peak kB> <private kB>" on success: the peak resident memory counts
// the pages of shared libraries and fonts mapped in, the private memory (RssAnon) only the
// process's own. Exits 1 when the window does not appear in time (default 10 s) or the program
// ends first. The program is killed at once, or with --signal-end sent SIGUSR1 and waited for,
// so that a tool running it (valgrind) writes its report: a signal whose default action ends the
// process and that neither program handles (Звельта ends on SIGTERM through its event loop,
// which would paint the mapped window first and count that too). Meant for a bare X server (Xvfb)
// without a window manager, where the program's own window is a child of the root window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::optional<unsigned long> WindowPid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

std::string WindowTitle(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    if (XGetWindowProperty(display, window, nameAtom, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return title;
}

// A "Name:  <n> kB" line of /proc/<pid>/status, in kB; -1 when missing.
long StatusKb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// X errors (a window gone before its properties were read) are expected here, not fatal.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int timeoutSeconds = 10;
    bool terminate = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--signal-end") == 0)
            terminate = true;
        else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc)
            timeoutSeconds = std::atoi(argv[++first]);
        else
            break;
    }
    if (argc - first < 2 || timeoutSeconds <= 0) {
        std::fprintf(stderr,
                     "usage: %s [--timeout SECONDS] [--signal-end] TITLE COMMAND [ARGUMENTS...]\n",
                     argv[0]);
        return 2;
    }
    const std::string title = argv[first];
    char** command = argv + first + 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }

    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    bool mapped = false;
    long peakKb = -1, anonymousKb = -1;
    Clock::time_point mappedAt;
    while (!mapped && Clock::now() < deadline) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != root)
                continue;
            const auto at = Clock::now();
            const Window window = event.xmap.window;
            if (WindowPid(display, window) == static_cast<unsigned long>(pid) &&
                WindowTitle(display, window) == title) {
                peakKb = StatusKb(pid, "VmHWM");
                anonymousKb = StatusKb(pid, "RssAnon");
                mappedAt = at;
                mapped = true;
            }
        }
        if (mapped)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its window \"%s\" was mapped\n", command[0],
                         title.c_str());
            return 1;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 5);
    }

    kill(pid, terminate ? SIGUSR1 : SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "the window \"%s\" was not mapped within %d s\n", title.c_str(),
                     timeoutSeconds);
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(mappedAt - start).count();
    std::printf("%.1f %ld %ld\n", ms, peakKb, anonymousKb);
    return 0;
}
