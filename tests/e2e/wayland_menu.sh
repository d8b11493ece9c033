#!/usr/bin/env bash
# The key pad's menu opened near the bottom-right corner of the screen in a Wayland session stays
# on the screen where the compositor moves popups back as the client asks (flip and slide): a
# headless sway, on wlroots, with the pad in the output's bottom-right corner. Qt asks for the
# adjustment through the popup's xdg_positioner; where the compositor put the menu is read from
# the xdg_popup.configure event it sent (WAYLAND_DEBUG) and the pad's place from sway, and a
# screenshot (grim) is kept. Skipped when sway, wtype or grim is not installed.
source "$(dirname "$0")/lib.sh"
[[ -x "${WAYLAND_MENU:-}" ]] || fail "WAYLAND_MENU must name the zvelta_wayland_menu tool"
for tool in sway swaymsg wtype grim jq; do
    if ! command -v "$tool" >/dev/null; then
        echo "wayland_menu: skipped, $tool is not installed (scripts/install-deps.sh --test)"
        exit 0
    fi
done

# --- a headless sway ---
unset DISPLAY
export XDG_RUNTIME_DIR=$E2E_ROOT/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Sway refuses to run as root; there it runs as nobody, in a runtime folder of that user's.
as_compositor=()
if [[ $(id -u) == 0 ]]; then
    chmod 0711 "$E2E_ROOT"
    chown 65534:65534 "$XDG_RUNTIME_DIR"
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
cat >"$XDG_RUNTIME_DIR/sway.conf" <<'EOF'
xwayland disable
default_floating_border none
for_window [app_id="zvelta_wayland_menu"] floating enable
EOF
chmod 0644 "$XDG_RUNTIME_DIR/sway.conf"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_compositor[@]}" sway -c "$XDG_RUNTIME_DIR/sway.conf" >"$E2E_ROOT/sway.log" 2>&1 &
WM_PID=$! # cleaned up with the window managers
sockets=()
sway_ready() {
    kill -0 "$WM_PID" 2>/dev/null || fail "sway did not start: $(cat "$E2E_ROOT/sway.log")"
    sockets=("$XDG_RUNTIME_DIR"/wayland-[0-9] "$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
    [[ -S "${sockets[0]}" && -S "${sockets[1]}" ]] &&
        SWAYSOCK=${sockets[1]} swaymsg -t get_outputs >/dev/null 2>&1
}
wait_until "sway to make its sockets" 10 sway_ready
export WAYLAND_DISPLAY=${sockets[0]##*/} SWAYSOCK=${sockets[1]}
read -r screen_width screen_height < <(swaymsg -t get_outputs | jq -r '.[0].rect | "\(.width) \(.height)"')

# --- the pad in the bottom-right corner ---
PAD='[app_id="zvelta_wayland_menu"]'
QT_QPA_PLATFORM=wayland QT_IM_MODULE=none WAYLAND_DEBUG=1 "$WAYLAND_MENU" "$E2E_ROOT/looked" \
    >"$APP_LOG" 2>"$E2E_ROOT/protocol.log" &
APP_PID=$!
STARTED_PIDS+=("$APP_PID")
wait_until --app "the key pad to be shown" 10 grep -q "^pad shown" "$APP_LOG"
pad_rect() {
    swaymsg -t get_tree | jq -r '.. | select(.app_id? == "zvelta_wayland_menu") | .rect |
        "\(.x) \(.y) \(.width) \(.height)"'
}
read -r _ _ pad_width pad_height < <(pad_rect)
pad_x=$((screen_width - pad_width))
pad_y=$((screen_height - pad_height))
swaymsg "$PAD move absolute position $pad_x $pad_y" >/dev/null
pad_in_corner() {
    seen=$(pad_rect)
    [[ "$seen" == "$pad_x $pad_y $pad_width $pad_height" ]]
}
wait_until --app "the pad at $pad_x,$pad_y" 10 pad_in_corner

# --- the menu ---
# Qt opens a popup menu only with an input event's serial. The compositor has no input devices:
# a virtual keyboard held for the whole run gives the seat a keyboard, and F12 from a second one
# asks the tool for the menu (a popup closes when the seat loses its last keyboard).
wtype -s 600000 &
STARTED_PIDS+=("$!")
keyboard_held() { swaymsg -t get_inputs | jq -e 'any(.[]; .type == "keyboard")' >/dev/null; }
wait_until --app "the held virtual keyboard" 10 keyboard_held
wtype -k F12
wait_until --app "the menu to be shown" 10 grep -q "^menu open" "$APP_LOG"
grim "$ARTIFACTS/wayland_menu.png" || fail "grim took no screenshot"

echo "screen ${screen_width}x${screen_height}, pad ${pad_width}x${pad_height} at $pad_x,$pad_y"
grep -E 'xdg_positioner@[0-9]+\.set_|xdg_popup@[0-9]+\.configure' "$E2E_ROOT/protocol.log" |
    sed 's/^\[[0-9. ]*\] *//'
# The place the compositor gave the menu, relative to the pad's window geometry.
configure=$(grep -oE 'xdg_popup@[0-9]+\.configure\(-?[0-9]+, -?[0-9]+, [0-9]+, [0-9]+\)' \
    "$E2E_ROOT/protocol.log" | tail -n 1)
[[ -n "$configure" ]] || fail "no xdg_popup.configure reached the tool"
read -r x y width height < <(sed -E 's/.*\((.*)\)/\1/; s/,//g' <<<"$configure")
asked=$(grep -oE 'xdg_positioner@[0-9]+\.set_size\([0-9]+, [0-9]+\)' "$E2E_ROOT/protocol.log" |
    tail -n 1 | sed -E 's/.*\(([0-9]+), ([0-9]+)\)/\1 \2/')
[[ "$asked" == "$width $height" ]] || fail "the menu was given ${width}x${height}, not $asked"
left=$((pad_x + x)) top=$((pad_y + y))
echo "menu ${width}x${height} at $left,$top of the screen"
((left >= 0 && top >= 0 && left + width <= screen_width && top + height <= screen_height)) ||
    fail "the menu ${width}x${height} at $left,$top runs off the ${screen_width}x${screen_height} screen"

touch "$E2E_ROOT/looked"
tool_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
wait_until "the tool to close the menu and end" 10 tool_ended
wait "$APP_PID" || fail "the tool ended with status $?: $(cat "$APP_LOG")"
echo "wayland_menu: ok"
