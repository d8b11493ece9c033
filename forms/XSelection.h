#pragma once
// Two pieces of the X selection protocol, for the key pad's clipboard and the tests' clipboard
// manager.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// The atom of this name, made if needed; XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t InternedAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The selection owner's answer to a request: the property that now holds the data, or none for
// a refusal.
inline void SendSelectionNotice(xcb_connection_t* connection,
                                const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notice{};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = property;
    // Events go on the wire as 32 bytes.
    std::array<char, 32> wire{};
    static_assert(sizeof notice <= wire.size());
    std::memcpy(wire.data(), &notice, sizeof notice);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire.data());
    xcb_flush(connection);
}
