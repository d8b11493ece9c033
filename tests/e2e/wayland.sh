#!/usr/bin/env bash
# Smoke test in a Wayland session without an X server: a headless weston, only WAYLAND_DISPLAY
# set. The program must start on the wayland platform plugin and keep running with its first
# window open, for a fresh store and for a stored list. Skipped when weston is not installed.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
if ! command -v weston >/dev/null; then
    echo "wayland: skipped, weston is not installed (scripts/install-deps.sh --test)"
    exit 0
fi

unset DISPLAY
export XDG_RUNTIME_DIR=$E2E_ROOT/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=zvelta-wayland --idle-time=0 \
    >"$E2E_ROOT/weston.log" 2>&1 &
WM_PID=$! # cleaned up with the window managers
weston_ready() {
    kill -0 "$WM_PID" 2>/dev/null || fail "weston did not start: $(cat "$E2E_ROOT/weston.log")"
    [[ -S "$XDG_RUNTIME_DIR/zvelta-wayland" ]]
}
wait_until "weston to make its socket" 10 weston_ready
export WAYLAND_DISPLAY=zvelta-wayland

# True once the program has loaded a platform plugin and then used no CPU time for half a
# second: it waits in its event loop with its first window open.
settled() {
    grep -q '/platforms/libq' "/proc/$APP_PID/maps" 2>/dev/null || return 1
    local before
    before=$(cpu_ticks)
    sleep 0.5
    [[ -n "$before" && "$(cpu_ticks)" == "$before" ]]
}

# Starts the program and checks that it is still running once it has settled, on Wayland.
runs_on_wayland() {
    start_app
    wait_until --app "$1: the program to settle with its first window" 10 settled
    grep -qi "could not find the qt platform plugin\|could not load the qt platform plugin" \
        "$APP_LOG" && fail "$1: no Wayland platform plugin: $(cat "$APP_LOG")"
    grep -q 'libqwayland' "/proc/$APP_PID/maps" ||
        fail "$1: the program runs without the Wayland platform plugin"
    kill "$APP_PID"
    wait_app_exit 10
}

runs_on_wayland "a fresh store"
"$SEED" "$STORE_FILE" "Рабочий список" "Passw0rd" 1=first || fail "could not seed the store"
runs_on_wayland "a stored list"

# Each title-bar button of each dialog: maximise, minimise and close leave the process running
# and the dialog open at its own size (wayland_buttons.cpp presses them as the decoration does).
if [[ -n "${WAYLAND_BUTTONS:-}" ]]; then
    # The headless compositor has no seat, and Qt's Wayland text input reads the seat's: the
    # password field would crash the tool's paint. No input method is asked for here.
    QT_IM_MODULE=none "$WAYLAND_BUTTONS" >"$E2E_ROOT/buttons.log" 2>&1 || status=$?
    cat "$E2E_ROOT/buttons.log" >&2
    [[ "${status:-0}" == 0 ]] || fail "a title-bar button under Wayland: status $status"
fi

echo "wayland: ok"
