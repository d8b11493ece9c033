// An X client that asks the clipboard's owner for several targets in one MULTIPLE request, as
// some clients do, and prints the answer to each: "<target> refused", or "<target> <hex>" with
// the bytes it got in hexadecimal. "MULTIPLE refused" when the request as a whole was refused.
//
//   zvelta_multiple_request TARGET...     (e.g. STRING UTF8_STRING TEXT)

#include "TestClient.h"
#include "XSelection.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property) {
    return {xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                   nullptr),
            &std::free};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zvelta_multiple_request TARGET...\n");
        return 2;
    }
    const TestClient client = ConnectTestClient("zvelta_multiple_request");
    xcb_connection_t* const connection = client.connection;
    const xcb_window_t window = client.window;
    const xcb_atom_t clipboard = InternedAtom(connection, "CLIPBOARD");
    const xcb_atom_t multiple = InternedAtom(connection, "MULTIPLE");
    const xcb_atom_t atomPair = InternedAtom(connection, "ATOM_PAIR");
    const xcb_atom_t pairsProperty = InternedAtom(connection, "ZVELTA_MULTIPLE");

    // The list of (target, property) pairs goes on the client's own window first.
    std::vector<xcb_atom_t> pairs;
    for (int i = 1; i < argc; ++i) {
        pairs.push_back(InternedAtom(connection, argv[i]));
        pairs.push_back(InternedAtom(connection, ("ZVELTA_ANSWER_" + std::to_string(i)).c_str()));
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, pairsProperty, atomPair, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    xcb_convert_selection(connection, window, clipboard, multiple, pairsProperty, XCB_CURRENT_TIME);
    xcb_flush(connection);

    for (;;) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection), &std::free);
        if (!event)
            return 1;
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
            continue;
        const auto* notice = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notice->property == XCB_ATOM_NONE) {
            std::printf("MULTIPLE refused\n");
            return 0;
        }
        break;
    }
    // The owner puts None in place of the property of each pair it refused.
    const auto answered = Property(connection, window, pairsProperty);
    const auto* list = answered && answered->format == 32
                           ? static_cast<const xcb_atom_t*>(xcb_get_property_value(answered.get()))
                           : nullptr;
    const int listed = list ? xcb_get_property_value_length(answered.get()) / 4 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(i - 1);
        const xcb_atom_t property = static_cast<int>(at + 1) < listed ? list[at + 1] : 0;
        const auto value = property != XCB_ATOM_NONE
                               ? Property(connection, window, property)
                               : Reply<xcb_get_property_reply_t>(nullptr, &std::free);
        if (!value || value->type == XCB_ATOM_NONE) {
            std::printf("%s refused\n", argv[i]);
            continue;
        }
        const auto* bytes = static_cast<const unsigned char*>(xcb_get_property_value(value.get()));
        std::printf("%s ", argv[i]);
        for (int n = 0; n < xcb_get_property_value_length(value.get()); ++n)
            std::printf("%02x", bytes[n]);
        std::printf("\n");
    }
    xcb_disconnect(connection);
    return 0;
}
