#include "RunningTitle.h"

#include "XSelection.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct NetWmName {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t name = XCB_ATOM_NONE;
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

// The X connection and atoms when the window manager shows _NET_WM_NAME; null otherwise. Asked
// once: the program's window manager does not change under a running key pad as a rule, and a
// new one that lacks EWMH would still be given WM_NAME on the first step of a new window.
const NetWmName* AnnouncedNetWmName() {
    static const NetWmName* const found = []() -> const NetWmName* {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr)
            return nullptr;
        static NetWmName names;
        names.connection = x11->connection();
        names.name = InternedAtom(names.connection, "_NET_WM_NAME");
        names.utf8 = InternedAtom(names.connection, "UTF8_STRING");
        if (!Announced(names.connection, InternedAtom(names.connection, "_NET_SUPPORTED"),
                       names.name))
            return nullptr;
        return &names;
    }();
    return found;
}

} // namespace

void ShowRunningTitle(QWidget* window, const QString& title) {
    const NetWmName* names = AnnouncedNetWmName();
    // The first step of each native window goes through Qt, which sets WM_NAME and
    // _NET_WM_NAME; so does every step before the window exists on the server. A window that Qt
    // makes anew (a change of its flags) is a new native window and starts over.
    const char* const titledWindow = "runningTitleWindow";
    const WId native = window->testAttribute(Qt::WA_WState_Created) ? window->internalWinId() : 0;
    if (names == nullptr || native == 0 || window->property(titledWindow).value<WId>() != native) {
        window->setWindowTitle(title);
        window->setProperty(titledWindow, QVariant::fromValue(native));
        return;
    }
    const QByteArray text = title.toUtf8();
    xcb_change_property(names->connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(native),
                        names->name, names->utf8, 8, static_cast<std::uint32_t>(text.size()),
                        text.constData());
    xcb_flush(names->connection);
}
