// Launches a program on the current X display and reports how long it took until a top-level
// window of that process with the given title was mapped and then first painted (the first
// pixels the program drew into it, as the X server's damage reports them), and the process's
// peak resident memory (VmHWM) and CPU time at the first paint. The program is then ended: only
// its start-up is measured.
//
//   zvelta_startup_probe [--timeout SECONDS] [--signal-end] [--press] TITLE COMMAND [ARGUMENTS...]
//
// With --press, the Down arrow key is sent to the window as soon as it is first painted, and the
// probe waits for the window's answer: the next drawing that changes what the window shows
// (a picker's box moving to its next item), and adds "<ms from the key to the answer>" to its line.
//
// Prints "<ms to paint> <peak kB> <private kB> <CPU ms> <ms to map>" on success: the peak
// resident memory counts the pages of shared libraries and fonts mapped in, the private memory
// (RssAnon) only the process's own; the CPU time is that of all the process's threads
// (/proc/PID/task/*/schedstat). Exits 1 when the window is not painted in time (default 10 s) or
// the program ends first. The program is killed at once, or with --signal-end sent SIGUSR1 and
// waited for, so that a tool running it (valgrind) writes its report: a signal whose default action
// ends the process and that neither program handles (Звельта ends on SIGTERM through its event
// loop, which would run on past the measured moment and count that too). Meant for a bare X server
// (Xvfb) without a window manager, where the program's own window is a child of the root window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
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

// The CPU time of all the process's threads so far, in ns.
long long CpuNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    if (DIR* folder = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
            long long ns = 0;
            if (schedstat >> ns)
                total += ns;
        }
        closedir(folder);
    }
    return total;
}

// The window's pixels as they are now; empty when they cannot be read.
std::string WindowPixels(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line) *
                                        static_cast<std::size_t>(image->height));
    XDestroyImage(image);
    return pixels;
}

// Sends a press and release of `keysym` to the window, as the keyboard would to the window that
// has the focus.
void SendKey(Display* display, Window window, KeySym keysym) {
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, keysym);
    for (const int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XEvent event{};
        event.xkey = key;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// X errors (a window gone before its properties were read) are expected here, not fatal.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int timeoutSeconds = 10;
    bool terminate = false;
    bool press = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--signal-end") == 0)
            terminate = true;
        else if (std::strcmp(argv[first], "--press") == 0)
            press = true;
        else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc)
            timeoutSeconds = std::atoi(argv[++first]);
        else
            break;
    }
    if (argc - first < 2 || timeoutSeconds <= 0) {
        std::fprintf(stderr,
                     "usage: %s [--timeout SECONDS] [--signal-end] [--press] TITLE COMMAND "
                     "[ARGUMENTS...]\n",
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
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 2;
    }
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

    // Every top-level window is watched for drawing from its creation on, so that no paint is
    // missed between the map and the probe's noticing it. A window without a background (Qt's)
    // is not drawn by the server on the map: its first damage is the program's first paint.
    std::map<Window, Damage> watched;
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    Window target = None;
    bool painted = false;
    long peakKb = -1, anonymousKb = -1;
    long long cpuNs = 0;
    Clock::time_point mappedAt, paintedAt;
    while (!painted && Clock::now() < deadline) {
        while (!painted && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                watched[event.xcreatewindow.window] =
                    XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && event.xmap.event == root && target == None) {
                const auto at = Clock::now();
                const Window window = event.xmap.window;
                if (WindowPid(display, window) == static_cast<unsigned long>(pid) &&
                    WindowTitle(display, window) == title) {
                    target = window;
                    mappedAt = at;
                }
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (damage.drawable == target && target != None) {
                    peakKb = StatusKb(pid, "VmHWM");
                    anonymousKb = StatusKb(pid, "RssAnon");
                    cpuNs = CpuNs(pid);
                    paintedAt = Clock::now();
                    painted = true;
                } else {
                    XDamageSubtract(display, damage.damage, None, None);
                }
            }
        }
        if (painted)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its window \"%s\" was painted\n", command[0],
                         title.c_str());
            return 1;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 5);
    }

    // The key at the first paint, and the first drawing after it that changes the window.
    bool answered = false;
    Clock::time_point pressedAt, answeredAt;
    if (painted && press) {
        Damage& damage = watched[target];
        XDamageSubtract(display, damage, None, None);
        const std::string before = WindowPixels(display, target);
        pressedAt = Clock::now();
        SendKey(display, target, XK_Down);
        while (!answered && Clock::now() < deadline) {
            while (!answered && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != damageEvent + XDamageNotify)
                    continue;
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                XDamageSubtract(display, notify.damage, None, None);
                if (notify.drawable == target && WindowPixels(display, target) != before) {
                    answeredAt = Clock::now();
                    answered = true;
                }
            }
            if (answered || waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 5);
        }
    }

    kill(pid, terminate ? SIGUSR1 : SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (painted && press && !answered) {
        std::fprintf(stderr, "the window \"%s\" did not answer the key within %d s\n",
                     title.c_str(), timeoutSeconds);
        return 1;
    }
    if (!painted) {
        std::fprintf(stderr, "the window \"%s\" was not %s within %d s\n", title.c_str(),
                     target == None ? "mapped" : "painted", timeoutSeconds);
        return 1;
    }
    const auto ms = [start](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - start).count();
    };
    std::printf("%.1f %ld %ld %.1f %.1f", ms(paintedAt), peakKb, anonymousKb, cpuNs / 1e6,
                ms(mappedAt));
    if (press)
        std::printf(" %.1f",
                    std::chrono::duration<double, std::milli>(answeredAt - pressedAt).count());
    std::printf("\n");
    return 0;
}
