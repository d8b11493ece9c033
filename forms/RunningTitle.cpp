#include "RunningTitle.h"

#include "XSelection.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Where the title goes on X: the connection, the window manager's choice of property, and the
// Xlib display that encodes WM_NAME as Qt does (STRING, or COMPOUND_TEXT beyond Latin-1).
struct X11Title {
    xcb_connection_t* connection = nullptr;
    Display* display = nullptr;
    bool netWmNameShown = false; // _NET_WM_NAME, else WM_NAME
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
};

// Whether the window manager lists _NET_WM_NAME in _NET_SUPPORTED on the first screen's root.
bool Announced(xcb_connection_t* connection, xcb_atom_t supported, xcb_atom_t name) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr || supported == XCB_ATOM_NONE || name == XCB_ATOM_NONE)
        return false;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == name)
            return true;
    return false;
}

// The X connection and what the window manager shows; null off X. Asked once: the program's
// window manager does not change under a running key pad as a rule, and a new one would still
// be given both names on the first step of a new window.
const X11Title* X11Titles() {
    static const X11Title* const found = []() -> const X11Title* {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr)
            return nullptr;
        static X11Title title;
        title.connection = x11->connection();
        title.display = x11->display();
        title.netWmName = InternedAtom(title.connection, "_NET_WM_NAME");
        title.utf8 = InternedAtom(title.connection, "UTF8_STRING");
        title.netWmNameShown = Announced(
            title.connection, InternedAtom(title.connection, "_NET_SUPPORTED"), title.netWmName);
        return &title;
    }();
    return found;
}

// WM_NAME as Qt's setWindowTitle writes it: its type (STRING, or COMPOUND_TEXT beyond Latin-1)
// and bytes.
struct EncodedWmName {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
};

// The title encoded by Xlib, which opens its locale's converters anew for every text: the running
// title only turns, so each of its steps is encoded once and kept (a new text starts afresh).
const EncodedWmName* EncodedTitle(const X11Title& x11, const QString& title) {
    static std::map<QString, EncodedWmName> encoded;
    if (const auto kept = encoded.find(title); kept != encoded.end())
        return &kept->second;
    QByteArray text = title.toUtf8();
    char* list[] = {text.data()};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(x11.display, list, 1, XStdICCTextStyle, &property) < 0 ||
        property.value == nullptr)
        return nullptr;
    // The steps of a title up to 64 characters long are all kept; beyond that they are dropped
    // and encoded afresh.
    constexpr std::size_t kKeptSteps = 64;
    if (encoded.size() >= kKeptSteps)
        encoded.clear();
    const EncodedWmName& kept =
        encoded[title] = {static_cast<xcb_atom_t>(property.encoding),
                          QByteArray(reinterpret_cast<const char*>(property.value),
                                     static_cast<qsizetype>(property.nitems))};
    XFree(property.value);
    return &kept;
}

// WM_NAME written through XCB: Qt's own write goes through Xlib, which then keeps a record of
// each such request for as long as nothing reads through Xlib, and under Qt nothing does (some
// 40 bytes a step, without end).
void WriteWmName(const X11Title& x11, xcb_window_t window, const QString& title) {
    const EncodedWmName* name = EncodedTitle(x11, title);
    if (name == nullptr)
        return;
    xcb_change_property(x11.connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, name->type,
                        8, static_cast<std::uint32_t>(name->bytes.size()), name->bytes.constData());
}

} // namespace

void ShowRunningTitle(QWidget* window, const QString& title) {
    const X11Title* x11 = X11Titles();
    // The first step of each native window goes through Qt, which sets WM_NAME and
    // _NET_WM_NAME; so does every step before the window exists on the server. A window that Qt
    // makes anew (a change of its flags) is a new native window and starts over.
    const char* const titledWindow = "runningTitleWindow";
    const WId native = window->testAttribute(Qt::WA_WState_Created) ? window->internalWinId() : 0;
    if (x11 == nullptr || native == 0 || window->property(titledWindow).value<WId>() != native) {
        window->setWindowTitle(title);
        window->setProperty(titledWindow, QVariant::fromValue(native));
        return;
    }
    const auto xWindow = static_cast<xcb_window_t>(native);
    if (x11->netWmNameShown) {
        const QByteArray text = title.toUtf8();
        xcb_change_property(x11->connection, XCB_PROP_MODE_REPLACE, xWindow, x11->netWmName,
                            x11->utf8, 8, static_cast<std::uint32_t>(text.size()),
                            text.constData());
    } else {
        WriteWmName(*x11, xWindow, title);
    }
    xcb_flush(x11->connection);
}
