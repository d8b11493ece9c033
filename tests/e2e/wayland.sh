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
for ((i = 0; i < 200; i++)); do
    [[ -S "$XDG_RUNTIME_DIR/zvelta-wayland" ]] && break
    kill -0 "$WM_PID" 2>/dev/null || fail "weston did not start: $(cat "$E2E_ROOT/weston.log")"
    sleep 0.05
done
[[ -S "$XDG_RUNTIME_DIR/zvelta-wayland" ]] || fail "weston made no socket"
export WAYLAND_DISPLAY=zvelta-wayland

# Starts the program and checks that it is still running a few seconds later, on Wayland.
runs_on_wayland() {
    start_app
    sleep 3
    app_running || {
        wait_app_exit 1
        fail "$1: the program ended with status $status under Wayland"
    }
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
