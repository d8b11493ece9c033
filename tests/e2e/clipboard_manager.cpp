// A session clipboard manager as the end-to-end scripts need one: it owns the CLIPBOARD_MANAGER
// selection and, when a program that ends asks it to save the clipboard (SAVE_TARGETS), takes
// the clipboard's text and prints "saved: <text>" on standard output. A program that withdraws
// its copy before it ends never asks.
//
//   zvelta_clipboard_manager      (runs until killed; prints "ready" once it owns the selection)

#include "TestClient.h"
#include "XSelection.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Waits for the next selection notice, leaving other events aside.
Reply<xcb_generic_event_t> NextSelectionNotice(xcb_connection_t* connection) {
    for (;;) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection), &std::free);
        if (!event || (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY)
            return event;
    }
}

} // namespace

int main() {
    const TestClient client = ConnectTestClient("zvelta_clipboard_manager");
    xcb_connection_t* const connection = client.connection;
    const xcb_window_t window = client.window;
    const xcb_atom_t manager = InternedAtom(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = InternedAtom(connection, "SAVE_TARGETS");
    const xcb_atom_t clipboard = InternedAtom(connection, "CLIPBOARD");
    const xcb_atom_t utf8 = InternedAtom(connection, "UTF8_STRING");
    const xcb_atom_t saved = InternedAtom(connection, "ZVELTA_SAVED");
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection), &std::free);
        if (!event)
            return 0;
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            continue;
        const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
        const bool save = request.selection == manager && request.target == saveTargets;
        if (save) {
            xcb_convert_selection(connection, window, clipboard, utf8, saved, XCB_CURRENT_TIME);
            xcb_flush(connection);
            NextSelectionNotice(connection);
            const Reply<xcb_get_property_reply_t> text(
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 1, window, saved,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                       nullptr),
                &std::free);
            std::printf("saved: %.*s\n", text ? xcb_get_property_value_length(text.get()) : 0,
                        text ? static_cast<const char*>(xcb_get_property_value(text.get())) : "");
            std::fflush(stdout);
        }
        SendSelectionNotice(connection, request,
                            save ? request.property : xcb_atom_t{XCB_ATOM_NONE});
    }
}
