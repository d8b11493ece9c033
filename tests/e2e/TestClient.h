#pragma once
// What the end-to-end scripts' small X clients share: a reply that frees itself, and the
// connection with a 1 x 1 input-only window of their own to receive selections on.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct TestClient {
    xcb_connection_t* connection;
    xcb_window_t window;
};

// Connects to the display and makes the client's window; ends the process with status 1 and
// "<tool>: no X display" when no display answers.
inline TestClient ConnectTestClient(const char* tool) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: no X display\n", tool);
        std::exit(1);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    return {connection, window};
}
