# Shared helpers of the end-to-end scripts: a private Xvfb display, the real binary with a
# store in a temporary folder, windows found by title, typing, clicks and the real clipboard.
# Source it; the script must set ZVELTA (path of the binary) first, or pass it as $1; the
# seeding tool zvelta_seed comes as $2 (or SEED).

set -euo pipefail

ZVELTA=${ZVELTA:-${1:?path of the zvelta binary}}
SEED=${SEED:-${2:-}}
E2E_ROOT=$(mktemp -d /tmp/zvelta-e2e-XXXXXX)
# Screenshots go to a folder per pass (bare, openbox), since both passes of a script may run at once.
ARTIFACTS=${ARTIFACTS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/artifacts/${ZVELTA_E2E_WM:-bare}}
mkdir -p "$ARTIFACTS"
export XDG_DATA_HOME=$E2E_ROOT/data
export HOME=$E2E_ROOT/home
mkdir -p "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
APP_PID=""
XVFB_PID=""
HOLDER_PID=""
WM_PID=""
# ZVELTA_E2E_WM=openbox (or icewm) runs the script under that window manager (started by start_x).
WINDOW_MANAGER=${ZVELTA_E2E_WM:-}
APP_LOG=$E2E_ROOT/app.log
# Every copy of the program the script started (two-copy scripts switch APP_PID between them).
STARTED_PIDS=()

cleanup() {
    [[ -n "$APP_PID" ]] && kill "$APP_PID" 2>/dev/null || true
    for pid in "${STARTED_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n "$HOLDER_PID" ]] && kill "$HOLDER_PID" 2>/dev/null || true
    [[ -n "$WM_PID" ]] && kill "$WM_PID" 2>/dev/null || true
    [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$E2E_ROOT"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -f "$APP_LOG" ]]; then
        echo "--- app output ---" >&2
        cat "$APP_LOG" >&2
    fi
    if [[ -n "$XVFB_PID" ]] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "--- Xvfb has ended; its output ---" >&2
        cat "$E2E_ROOT/xvfb.log" >&2
    fi
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# Starts a private X server (scripts/xvfb.sh) and, when the script runs under one, the window
# manager.
start_x() {
    start_xvfb "$E2E_ROOT" || fail "no X server to run in"
    [[ -n "$WINDOW_MANAGER" ]] && start_wm
    return 0
}

# Starts the window manager on the display and waits until it manages windows (it names its
# check window on the root, as EWMH asks). Openbox runs every script that a window manager
# changes; icewm (with its task bar) the scripts that name it.
start_wm() {
    case "$WINDOW_MANAGER" in
    openbox) local command=(openbox --sm-disable) ;;
    icewm) local command=(icewm) ;;
    *) fail "unknown window manager '$WINDOW_MANAGER'" ;;
    esac
    command -v "$WINDOW_MANAGER" >/dev/null ||
        fail "$WINDOW_MANAGER is not installed (scripts/install-deps.sh --test)"
    "${command[@]}" >"$E2E_ROOT/wm.log" 2>&1 &
    WM_PID=$!
    for ((i = 0; i < 200; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$WM_PID" 2>/dev/null || break
        sleep 0.05
    done
    fail "$WINDOW_MANAGER did not start: $(cat "$E2E_ROOT/wm.log")"
}

under_wm() { [[ -n "$WINDOW_MANAGER" ]]; }

# The managed windows from the bottom of the stack to its top, as the window manager keeps
# them (decimal ids, as xdotool prints them).
stacking_order() {
    xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | while read -r id; do
        echo $((id))
    done
}

# Fails unless window upper is stacked above window lower.
expect_above() {
    local upper=$1 lower=$2 what=$3 order
    order=$(stacking_order)
    local at_upper at_lower
    at_upper=$(grep -nx "$upper" <<<"$order" | cut -d: -f1)
    at_lower=$(grep -nx "$lower" <<<"$order" | cut -d: -f1)
    [[ -n "$at_upper" && -n "$at_lower" ]] && ((at_upper > at_lower)) ||
        fail "$what: not above the key pad (stack from the bottom: $(echo $order))"
}

# Starts the program in the background.
start_app() {
    "$ZVELTA" "$@" >"$APP_LOG" 2>&1 &
    APP_PID=$!
    STARTED_PIDS+=("$APP_PID")
}

# Waits until the program has ended and sets `status` to its exit status. Call it in the
# script's own shell, never inside $(...): only the shell that started the program can collect
# its status.
wait_app_exit() {
    local timeout=${1:-10}
    for ((i = 0; i < timeout * 20; i++)); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            status=0
            wait "$APP_PID" || status=$?
            APP_PID=""
            return 0
        fi
        sleep 0.05
    done
    fail "the program did not end within ${timeout}s"
}

# Waits for the program to end and fails unless it ended with status 0.
expect_clean_exit() {
    wait_app_exit "$1"
    [[ "$status" == 0 ]] || fail "$2 ended with status $status"
}

app_running() { [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; }

# Prints the id of the visible window with exactly this title, waiting for it.
wait_window() {
    local title=$1 timeout=${2:-10} id
    for ((i = 0; i < timeout * 20; i++)); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        app_running || fail "the program ended while waiting for window '$title'"
        sleep 0.05
    done
    fail "window '$title' did not appear"
}

# Prints the id of the visible window of the current copy (APP_PID) with exactly this title,
# waiting for it: for windows that two running copies both show.
wait_own_window() { wait_sized "^$1\$" '.*' "window '$1'"; }

# True when no visible window has this title.
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

focus_window() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# Types text into the focused widget of a window.
type_into() { focus_window "$1"; xdotool type --delay 20 --window "$1" "$2"; }
# Gives a list without a password its first one: typed into "Ввод нового пароля" and again into
# "Подтверждение пароля", then "Пароль успешно установлен" answered.
set_first_password() {
    local dialog
    dialog=$(wait_window "Ввод нового пароля")
    type_text "$dialog" "$1"
    press_enter "$dialog"
    dialog=$(wait_window "Подтверждение пароля")
    type_text "$dialog" "$1"
    press_enter "$dialog"
    dismiss_box "$(wait_box "Проверка доступа")" "Проверка доступа"
}
# Types through the X server's own input, as a user types, once the window has settled.
type_text() {
    sleep 0.2
    focus_window "$1"
    xdotool type --delay 30 "$2"
}
key_to() { focus_window "$1"; xdotool key --window "$1" "$2"; }

# Enter in a window that closes on it: sent to the focus, since with --window the key's release
# would find the window gone.
press_enter() {
    focus_window "$1"
    xdotool key Return
}

# Prints the id of the program's visible window of this size (WxH) whose title matches the
# pattern, waiting for it: windows that share a title (the password dialog and the message boxes
# under "Проверка доступа") or have a running one (the key pad) are told apart by their size.
# --all: the window must match both the process and the title (by default either would do).
wait_sized() {
    local pattern=$1 size=$2 what=$3 id
    for ((i = 0; i < 400; i++)); do
        for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$pattern" 2>/dev/null || true); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: ${size}\$"; then
                echo "$id"
                return 0
            fi
        done
        app_running || fail "the program ended while waiting for $what"
        sleep 0.05
    done
    fail "$what did not appear"
}

# In the list picker, chooses "Новый список" and names the new list `name`.
name_new_list() {
    local picker
    picker=$(wait_window "Выбор списка сеансовых ключей" 20)
    focus_window "$picker"
    xdotool key F4
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool type --delay 30 "$1"
    xdotool key Return
}

# Prints the id of a message box with this caption: any window of it but the password dialog
# (296 x 90), which shares its caption.
wait_box() {
    local title=$1 id
    for ((i = 0; i < 400; i++)); do
        for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
            if ! xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: 296x90\$"; then
                echo "$id"
                return 0
            fi
        done
        app_running || fail "the program ended while waiting for the box '$title'"
        sleep 0.05
    done
    fail "no message box '$title' appeared"
}

# Prints the id of the key pad, the program's 418 x 116 window.
wait_keypad() { wait_sized '' 418x116 "the key pad"; }

# Clicks at x,y of a window's client area (the layouts' coordinates), with mouse button b.
click_at() {
    local id=$1 x=$2 y=$3 button=${4:-1}
    xdotool mousemove --window "$id" "$x" "$y" sleep 0.05 click "$button"
}

clipboard() { xclip -selection clipboard -o 2>/dev/null || true; }
clipboard_targets() { xclip -selection clipboard -o -t TARGETS 2>/dev/null || true; }

# Waits until the clipboard holds the wanted text (the copy reaches the X server a moment later).
wait_clipboard() {
    for ((i = 0; i < 60; i++)); do
        [[ "$(clipboard)" == "$1" ]] && return 0
        sleep 0.05
    done
    fail "the clipboard holds '$(clipboard)' instead of '$1'"
}

# Answers an open message box with Enter (its default button) and waits until it has closed.
# The box is found again by its caption, "Звельта" unless another is given.
dismiss_box() {
    local box=$1 caption=${2:-Звельта}
    press_enter "$box"
    for ((i = 0; i < 100; i++)); do
        xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | grep -qx "$box" || return 0
        sleep 0.05
    done
    fail "the box '$caption' did not close"
}

# Answers "Да" in an open Yes/No box whose default is "Нет" (a question whose "Да" destroys
# stored data): Tab takes the focus from "Нет" to "Да", and Enter presses the focused button.
answer_yes() {
    local box=$1 caption=${2:-Звельта}
    focus_window "$box"
    xdotool key Tab
    sleep 0.1
    dismiss_box "$box" "$caption"
}

# A spot of the key pad clear of every control but the panel: below Label2, clear of Label1
# and Edit1.
PAD_SURFACE=(242 110)

# Opens the key pad's popup menu, moves down over that many items (disabled ones count too),
# presses any further keys given (for a submenu) and chooses the item with Return.
menu_choose() {
    local pad=$1 downs=$2
    shift 2
    click_at "$pad" "${PAD_SURFACE[@]}" 3
    sleep 0.3
    for ((k = 0; k < downs; k++)); do xdotool key Down; done
    for extra in "$@"; do
        xdotool key "$extra"
        sleep 0.1
    done
    xdotool key Return
    sleep 0.2
}

screenshot() { import -window "${2:-root}" "$ARTIFACTS/$1.png" 2>/dev/null || true; }

# The store file of this run, and a quick look into it with sqlite3 (when installed).
STORE_FILE=$XDG_DATA_HOME/orvandeks/store.sqlite3

# The sqlite3 shell holding the store in a transaction until release_lock.
hold_lock() {
    mkfifo "$E2E_ROOT/hold"
    sqlite3 "$STORE_FILE" <"$E2E_ROOT/hold" >"$E2E_ROOT/held" 2>&1 &
    HOLDER_PID=$!
    exec 7>"$E2E_ROOT/hold"
    echo "$1; SELECT 'held';" >&7
    for ((i = 0; i < 100; i++)); do
        grep -q held "$E2E_ROOT/held" && return 0
        sleep 0.05
    done
    fail "the sqlite3 shell took no lock: $(cat "$E2E_ROOT/held")"
}
release_lock() {
    exec 7>&- # the shell reads its end of input and ends; its transaction ends with it
    wait "$HOLDER_PID" || true
    HOLDER_PID=""
    rm -f "$E2E_ROOT/hold" "$E2E_ROOT/held"
}

# --- endings -------------------------------------------------------------------------------------

# libfaketime, for running the program's clock and timers (CLOCK_MONOTONIC included) faster.
FAKETIME_LIB=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1 || true)

# Starts the program with its clock running `speed` times as fast.
start_app_fast() {
    local speed=$1
    shift
    [[ -n "$FAKETIME_LIB" ]] || fail "libfaketime is needed (scripts/install-deps.sh --test)"
    # A sanitizer build wants its runtime loaded before any other library.
    local preload asan
    asan=$(ldd "$ZVELTA" | awk '/libasan/ { print $3 }')
    preload="${asan:+$asan }$FAKETIME_LIB"
    LD_PRELOAD=$preload FAKETIME="+0 x$speed" FAKETIME_NO_CACHE=1 "$ZVELTA" "$@" \
        >"$APP_LOG" 2>&1 &
    APP_PID=$!
}

# CPU time the program has used so far, in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat" 2>/dev/null || true; }

# Everything the store holds, one value a line, for comparing before and after.
store_dump() {
    sqlite3 "$STORE_FILE" "SELECT hex(lists.name), list_values.name, hex(list_values.data)
        FROM lists LEFT JOIN list_values ON lists.id = list_values.list_id ORDER BY 1, 2" 2>&1
}

# True while the window is one of the program's visible windows.
window_shown() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null | grep -qx "$1"; }

# Waits until the key pad (or window) `pad` has gone and the program has ended, then checks that
# it ended within `bound` seconds of the window's going, with status `want`, and used less than a
# second of CPU time after it (read from /proc: a loaded machine does not make it fail).
expect_end_with_keypad() {
    local pad=$1 want=$2 bound=$3 what=$4 at_close="" last="" gone_at=0
    for ((i = 0; i < 1200; i++)); do
        # A window that must not come up any more (a success box, a new dialog).
        if [[ -n "${FORBIDDEN_TITLE:-}" ]] &&
            xdotool search --all --onlyvisible --pid "$APP_PID" --name "^$FORBIDDEN_TITLE\$" >/dev/null 2>&1; then
            screenshot "forbidden-$what"
            for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
                echo "window $id: '$(xdotool getwindowname "$id")' $(xdotool getwindowgeometry "$id" | tail -n1)" >&2
            done
            fail "$what: a window '$FORBIDDEN_TITLE' came up"
        fi
        if [[ -z "$at_close" ]] && ! window_shown "$pad"; then
            at_close=$(cpu_ticks)
            gone_at=$i
            [[ -n "$at_close" ]] || break # gone with the process
        fi
        app_running || break
        last=$(cpu_ticks)
        if [[ -n "$at_close" ]] && ((i - gone_at > bound * 20)); then
            fail "$what: still running ${bound}s after its window went ($((last - at_close)) ticks of CPU)"
        fi
        sleep 0.05
    done
    app_running && fail "$what: the window never went"
    wait_app_exit 5
    [[ "$status" == "$want" ]] || fail "$what: ended with status $status, not $want"
    if [[ -n "$at_close" && -n "$last" ]]; then
        ((last - at_close < $(getconf CLK_TCK))) ||
            fail "$what: $((last - at_close)) ticks of CPU after the window went"
    fi
}

# Checks that a window the program opened over the key pad belongs to it: transient for the key
# pad, asking to stay on top as the key pad does, and (under a window manager) stacked above it.
check_owned() {
    local id=$1 pad=$2 what=$3 transient
    transient=$(xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    [[ -n "$transient" && $((transient)) == "$pad" ]] ||
        fail "$what is transient for '${transient:-nothing}', not the key pad ($pad)"
    xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
        fail "$what does not stay on top: $(xprop -id "$id" _NET_WM_STATE)"
    if under_wm; then expect_above "$id" "$pad" "$what"; fi
    return 0
}
