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
# A failure inside $(...) ends only that subshell: it tells the script's own shell, which ends
# too (and so runs cleanup) instead of going on with an empty window id.
trap 'exit 1' USR1

# --- failures -------------------------------------------------------------------------------------

E2E_NAME=$(basename "$0" .sh)
E2E_STARTED=${EPOCHREALTIME//[.,]/}
# What the script is doing now, named in a failure; step "..." sets it and prints it with the
# time since the script's start.
STEP=""
step() {
    local now waited
    STEP=$*
    set_waited "$E2E_STARTED"
    echo "$E2E_NAME: $* (at ${waited} s)" >&2
}

# Where fail was called: the script's line that led to it, the calls between, and the section
# of the script (its last "# --- ... ---" heading above that line).
failure_place() {
    local i script="" line="" chain=""
    # Frame 0 is this function, 1 is fail; from 2 on, the function that called fail and its
    # callers, each with the line in it.
    for ((i = 2; i < ${#BASH_SOURCE[@]}; i++)); do
        chain="$chain${chain:+ < }${BASH_SOURCE[i]##*/}:${BASH_LINENO[i - 1]} ${FUNCNAME[i]}"
        if [[ -z "$script" && "${BASH_SOURCE[i]}" != "${BASH_SOURCE[0]}" ]]; then
            script=${BASH_SOURCE[i]}
            line=${BASH_LINENO[i - 1]}
        fi
    done
    echo "at ${script##*/}:$line (calls: $chain)"
    [[ -r "$script" ]] && awk -v last="$line" 'NR > last { exit }
        /^# --- .* -*$/ { sub(/^# --- /, ""); sub(/ -*$/, ""); section = $0 }
        END { if (section != "") print "section: " section }' "$script"
}

fail() {
    {
        local now waited
        set_waited "$E2E_STARTED"
        echo "FAIL: $E2E_NAME${WINDOW_MANAGER:+ (under $WINDOW_MANAGER)}: $*"
        echo "after ${waited} s of the script"
        [[ -z "$STEP" ]] || echo "step: $STEP"
        failure_place
        if [[ -n "$XVFB_PID" ]] && kill -0 "$XVFB_PID" 2>/dev/null; then
            local shot="$ARTIFACTS/FAILED-$E2E_NAME.png"
            if import -window root "$shot" 2>/dev/null; then
                echo "screenshot: $shot"
            else
                echo "screenshot: none (import failed)"
            fi
            echo "windows: $(visible_windows)"
        fi
        if [[ -f "$APP_LOG" ]]; then
            echo "--- app output ---"
            cat "$APP_LOG"
        fi
        if app_running; then
            echo "--- the program, still running: where each thread waits ---"
            stacks_of "$APP_PID"
            if [[ -n "$XVFB_PID" ]] && kill -0 "$XVFB_PID" 2>/dev/null; then
                echo "--- the program's windows, mapped or not ---"
                local id
                for id in $(xdotool search --all --pid "$APP_PID" --name '' 2>/dev/null || true); do
                    echo "$id: $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State|Override|-geometry' | tr -s ' \n' ' ')"
                    xprop -id "$id" WM_NAME WM_STATE WM_TRANSIENT_FOR _NET_WM_STATE 2>/dev/null | sed 's/^/    /'
                done
            fi
        fi
        if [[ -n "$WM_PID" ]] && kill -0 "$WM_PID" 2>/dev/null; then
            echo "--- $WINDOW_MANAGER, still running: where it waits; the end of its log ---"
            stacks_of "$WM_PID"
            tail -n 60 "$E2E_ROOT/wm.log" 2>/dev/null || true
        fi
        if [[ -n "$XVFB_PID" ]] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "--- Xvfb has ended; its output ---"
            cat "$E2E_ROOT/xvfb.log"
        fi
    } >&2
    [[ "$BASHPID" == "$$" ]] || kill -USR1 $$
    exit 1
}

# Where each thread of a process waits, for a failure's report.
stacks_of() {
    timeout 60 gdb -batch -p "$1" -ex "thread apply all bt 25" 2>&1 | grep -E '^(Thread|#)' ||
        echo "(gdb gave no stacks)"
}

# The visible windows on the display that have a title or are the program's, "id 'title' WxH",
# for a failure's report.
visible_windows() {
    local id name program=""
    app_running && program=" $(echo $(app_windows)) "
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
        name=$(xdotool getwindowname "$id" 2>/dev/null || true)
        [[ -n "$name" || "$program" == *" $id "* ]] || continue
        printf "%s '%s' %s; " "$id" "$name" \
            "$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/^ *Geometry: //p')"
    done
}

# --- waiting --------------------------------------------------------------------------------------
# The scripts wait on the program's state (a window, its place, a property, the clipboard, a
# file, a process's end), looked at every 50 ms, never for a fixed time. A number given to a wait
# is what the program takes on a quiet machine at most; the wait allows WAIT_SLACK times that, and
# never less than WAIT_FLOOR seconds: a sanitizer build on a machine twice over-committed takes
# many times as long, and the bound only keeps a broken run from hanging. A wait that runs out
# fails naming what it waited for, how long it waited and its bound.
WAIT_SLACK=6
WAIT_FLOOR=30

# Sets bound (whole seconds) for a quiet machine's time given in seconds (default 10).
set_bound() {
    local quiet=${1:-10}
    bound=$((${quiet%.*} * WAIT_SLACK))
    ((bound >= WAIT_FLOOR)) || bound=$WAIT_FLOOR
}
# Microseconds since the epoch, without a process.
now_us() { now=${EPOCHREALTIME//[.,]/}; }
# Sets waited to the seconds (one decimal) since the microsecond time given.
set_waited() {
    now_us
    local tenths=$(((now - $1) / 100000))
    waited="$((tenths / 10)).$((tenths % 10))"
}

# wait_until [--app] WHAT SECONDS COMMAND...: runs COMMAND until it succeeds, at most the bound
# for SECONDS (set_bound). With --app the program's end fails the wait at once. COMMAND may set
# `seen` to what it found instead, for the failure's message.
wait_until() {
    local watch_app=""
    [[ "$1" == --app ]] && watch_app=yes && shift
    local what=$1 bound now waited started seen=""
    set_bound "$2"
    shift 2
    now_us
    started=$now
    until "$@"; do
        if [[ -n "$watch_app" ]] && ! app_running; then
            set_waited "$started"
            fail "the program ended while waiting ${waited} s for $what${seen:+; last seen: $seen}"
        fi
        now_us
        if ((now - started > bound * 1000000)); then
            set_waited "$started"
            fail "waited ${waited} s for $what (bound ${bound} s)${seen:+; last seen: $seen}"
        fi
        sleep 0.05
    done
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
    openbox) local command=(openbox --sm-disable --debug) ;; # its log goes into a failure's report
    icewm) local command=(icewm) ;;
    *) fail "unknown window manager '$WINDOW_MANAGER'" ;;
    esac
    command -v "$WINDOW_MANAGER" >/dev/null ||
        fail "$WINDOW_MANAGER is not installed (scripts/install-deps.sh --test)"
    "${command[@]}" >"$E2E_ROOT/wm.log" 2>&1 &
    WM_PID=$!
    wait_until "$WINDOW_MANAGER to manage the display" 10 wm_ready
}
wm_ready() {
    kill -0 "$WM_PID" 2>/dev/null || fail "$WINDOW_MANAGER ended at its start: $(cat "$E2E_ROOT/wm.log")"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

under_wm() { [[ -n "$WINDOW_MANAGER" ]]; }

# The managed windows from the bottom of the stack to its top, as the window manager keeps
# them (decimal ids, as xdotool prints them).
stacking_order() {
    xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | while read -r id; do
        echo $((id))
    done
}

# True when window upper is stacked above window lower.
stacked_above() {
    local order at_upper at_lower
    order=$(stacking_order)
    at_upper=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
    at_lower=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
    [[ -n "$at_upper" && -n "$at_lower" ]] && ((at_upper > at_lower))
}

# The program as another user runs it. A checkout may lie below a folder that only its owner may
# enter (mktemp -d makes them 0700, as Debian makes home folders): the binary, and the leak
# checker's suppressions when given, are copied into this run's folder, which everyone may enter
# (not list); ZVELTA_FOR_OTHERS is the copy.
share_binary_with_others() {
    local shared=$E2E_ROOT/shared
    chmod o+x "$E2E_ROOT"
    mkdir -p -m 0755 "$shared"
    install -m 0755 "$ZVELTA" "$shared/zvelta"
    ZVELTA_FOR_OTHERS=$shared/zvelta
    if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
        install -m 0644 "${BASH_REMATCH[1]}" "$shared/lsan.supp"
        export LSAN_OPTIONS=${LSAN_OPTIONS/"suppressions=${BASH_REMATCH[1]}"/suppressions=$shared/lsan.supp}
    fi
}

# Starts the program in the background.
start_app() {
    "$ZVELTA" "$@" >"$APP_LOG" 2>&1 &
    APP_PID=$!
    STARTED_PIDS+=("$APP_PID")
}

# Starts the program and opens the list its picker offers first with the password given; the
# key pad's id goes to pad.
start_and_open() {
    start_app
    press_enter "$(wait_window "Выбор списка сеансовых ключей" 20)"
    local dialog
    dialog=$(wait_window "Проверка доступа" 20)
    type_into "$dialog" "$1"
    press_enter "$dialog"
    pad=$(wait_keypad)
}

# Waits until the program has ended and sets `status` to its exit status. Call it in the
# script's own shell, never inside $(...): only the shell that started the program can collect
# its status.
wait_app_exit() {
    wait_until "the program to end" "${1:-10}" app_ended
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
}
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

# Waits for the program to end and fails unless it ended with status 0.
expect_clean_exit() {
    wait_app_exit "$1"
    [[ "$status" == 0 ]] || fail "$2 ended with status $status"
}

app_running() { [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; }

# wait_found WHAT SECONDS COMMAND...: wait_until --app with a command that sets `found` (a
# window's id), which it prints.
wait_found() {
    local found=""
    wait_until --app "$@"
    echo "$found"
}

# Prints the id of the visible window with exactly this title, waiting for it.
wait_window() { wait_found "window '$1'" "${2:-10}" titled_window_shown "$1"; }
titled_window_shown() {
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [[ -n "$found" ]]
}

# Prints the id of the visible window of the current copy (APP_PID) with exactly this title,
# waiting for it: for windows that two running copies both show.
wait_own_window() { wait_sized "^$1\$" '.*' "window '$1'"; }

# True when no visible window has this title.
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# True while the window exists and is mapped on a mapped parent (what xdotool's --onlyvisible
# finds), asked of the window itself.
window_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Gives the window the input focus and waits until it has it.
focus_window() {
    xdotool windowfocus "$1" 2>/dev/null || true
    wait_until "the input focus on window $1" 5 window_focused "$1"
}
window_focused() {
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]] && return 0
    # Asked again: a window manager may hand the focus on after the first request.
    xdotool windowfocus "$1" 2>/dev/null || true
    return 1
}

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
# Types through the X server's own input, as a user types, once the window has the focus.
type_text() {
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
wait_sized() { wait_found "$3" 20 sized_window_shown "$1" "$2"; }
# --all: the window must match both the process and the title (by default either would do).
sized_window_shown() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null || true); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $2\$"; then
            found=$id
            return 0
        fi
    done
    return 1
}

# The program's visible windows (ids, one a line).
app_windows() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null || true; }

# Waits until the program shows a window that is not among the ids given (a popup menu, a
# drop-down list) and prints its id.
wait_new_window() { wait_found "$1" 10 new_window_shown "${@:2}"; }
new_window_shown() {
    local id
    for id in $(app_windows); do
        [[ " $* " == *" $id "* ]] || {
            found=$id
            return 0
        }
    done
    return 1
}
# Waits until the window is no longer shown (a popup menu closed by its choice).
wait_closed() { wait_until "$2 to close" 10 window_not_viewable "$1"; }
window_not_viewable() { ! window_viewable "$1"; }

# In the list picker, chooses "Новый список" (the last item of the drop-down) and names the new
# list `name`.
name_new_list() {
    local picker shown drop_down
    picker=$(wait_window "Выбор списка сеансовых ключей" 20)
    shown=$(app_windows)
    focus_window "$picker"
    xdotool key F4
    drop_down=$(wait_new_window "the picker's drop-down list" $shown)
    xdotool key End Return
    wait_closed "$drop_down" "the picker's drop-down list"
    xdotool type --delay 30 "$1"
    xdotool key Return
}

# Prints the id of a message box with this caption: any window of it but the password dialog
# (296 x 90), which shares its caption and stays on screen until its password is checked. A
# window gone before its size is read (the dialog of an attempt, ending) is none.
wait_box() { wait_found "a message box '$1'" 20 box_shown "$1"; }
box_shown() {
    local id geometry
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
        geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null) || continue
        if ! grep -q "Geometry: 296x90\$" <<<"$geometry"; then
            found=$id
            return 0
        fi
    done
    return 1
}

# Prints the id of the key pad, the program's 418 x 116 window.
wait_keypad() { wait_sized '' 418x116 "the key pad"; }

# Clicks at x,y of a window's client area (the layouts' coordinates), with mouse button b.
click_at() {
    local id=$1 x=$2 y=$3 button=${4:-1}
    xdotool mousemove --window "$id" "$x" "$y" sleep 0.05 click "$button"
}

# The place of a window's top-left corner on the screen, "x,y".
window_place() {
    local X Y
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^[XY]=')"
    echo "${X:-?},${Y:-?}"
}
window_x() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^X=//p'; }
window_y() { xdotool getwindowgeometry --shell "$1" | sed -n 's/^Y=//p'; }
# Waits until the window is at x,y (a drag or a move reaches the program a moment later).
wait_place() {
    local id=$1 expected=$2
    wait_until "$3 to be at $expected" 5 window_at "$id" "$expected"
}
window_at() {
    seen=$(window_place "$1")
    [[ "$seen" == "$2" ]]
}

# The id of a popup menu of the program that is open now (any visible window of it but the key
# pad, $pad, and the windows given), or nothing.
open_menu() {
    local id
    for id in $(app_windows); do
        [[ " $pad $* " == *" $id "* ]] || {
            echo "$id"
            return 0
        }
    done
}
wait_menu() { wait_until --app "$1: a menu to open" 1 menu_open; }
menu_open() { [[ -n "$(open_menu)" ]]; }
menu_closed() { [[ -z "$(open_menu)" ]]; }

# A picture of a window, or of a part of it (WxH+X+Y), into a file.
window_picture() { import -window "$1" ${2:+-crop "$2" +repage} "$3" 2>/dev/null; }
# Waits until the window (or its part) shows something else than the picture given: a label
# filled on the first tick, a field that shows its text in clear, a picture that changes with
# the state.
wait_picture_changes() {
    local id=$1 part=$2 baseline=$3 what=$4
    wait_until --app "$what" 5 picture_differs "$id" "$part" "$baseline"
}
picture_differs() {
    window_picture "$1" "$2" "$E2E_ROOT/now.png" || return 1
    local status=0
    compare -metric AE "$3" "$E2E_ROOT/now.png" null: 2>/dev/null || status=$?
    ((status == 1)) # 0: the same, 2: not comparable
}
# Waits until the window has painted: its picture holds more than a few colours (one that moves
# for ever, as the About window's running line, never settles).
wait_painted() { wait_until --app "$2 to paint" 5 window_painted "$1"; }
window_painted() {
    window_picture "$1" "" "$E2E_ROOT/painted.png" || return 1
    seen="$(convert "$E2E_ROOT/painted.png" -format %k info: 2>/dev/null) colours"
    ((${seen%% *} > 16))
}
# Waits until the window has settled: two pictures of it a tenth of a second apart are the same
# (for a screenshot of what a window shows once it has painted).
wait_still() { wait_until --app "$2 to settle" 5 window_still "$1"; }
window_still() {
    window_picture "$1" "" "$E2E_ROOT/still.png" || return 1
    sleep 0.1
    window_picture "$1" "" "$E2E_ROOT/now.png" || return 1
    compare -metric AE "$E2E_ROOT/still.png" "$E2E_ROOT/now.png" null: 2>/dev/null
}

clipboard() { xclip -selection clipboard -o 2>/dev/null || true; }
clipboard_targets() { xclip -selection clipboard -o -t TARGETS 2>/dev/null || true; }

# Waits until the clipboard holds the wanted text (the copy reaches the X server a moment later).
wait_clipboard() { wait_until "the clipboard to hold '$1'" 5 clipboard_holds "$1"; }
clipboard_holds() {
    seen="the clipboard holds '$(clipboard)'"
    [[ "$seen" == "the clipboard holds '$1'" ]]
}

# Answers an open message box with Enter (its default button) and waits until it has closed.
# The box is found again by its caption, "Звельта" unless another is given.
dismiss_box() {
    local box=$1 caption=${2:-Звельта}
    press_enter "$box"
    wait_until "the box '$caption' to close" 5 titled_window_gone "$caption" "$box"
}
titled_window_gone() { ! xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$2"; }

# Answers "Да" in an open Yes/No box whose default is "Нет" (a question whose "Да" destroys
# stored data): Tab takes the focus from "Нет" to "Да", and Enter presses the focused button.
answer_yes() {
    local box=$1 caption=${2:-Звельта}
    focus_window "$box"
    xdotool key Tab
    dismiss_box "$box" "$caption"
}

# A spot of the key pad clear of every control but the panel: below Label2, clear of Label1
# and Edit1.
PAD_SURFACE=(242 110)

# Opens the key pad's popup menu, moves down over that many items (disabled ones count too),
# presses any further keys given (for a submenu) and chooses the item with Return; returns once
# the menu has closed.
menu_choose() {
    local pad=$1 downs=$2 shown menu
    shift 2
    shown=$(app_windows)
    click_at "$pad" "${PAD_SURFACE[@]}" 3
    menu=$(wait_new_window "the key pad's popup menu" $shown)
    for ((k = 0; k < downs; k++)); do xdotool key Down; done
    for extra in "$@"; do
        xdotool key "$extra"
    done
    xdotool key Return
    wait_closed "$menu" "the key pad's popup menu"
}

screenshot() { import -window "${2:-root}" "$ARTIFACTS/$1.png" 2>/dev/null || true; }

# The store file of this run, and a quick look into it with sqlite3 (when installed).
STORE_FILE=$XDG_DATA_HOME/orvandeks/store.sqlite3

# The sqlite3 shell holding the store in a transaction until release_lock. It waits for the
# program's own transactions to end first (the whole-file check runs once the picker is painted).
hold_lock() {
    mkfifo "$E2E_ROOT/hold"
    sqlite3 "$STORE_FILE" <"$E2E_ROOT/hold" >"$E2E_ROOT/held" 2>&1 &
    HOLDER_PID=$!
    exec 7>"$E2E_ROOT/hold"
    echo ".timeout 20000" >&7
    echo "$1; SELECT 'held';" >&7
    wait_until "the sqlite3 shell to take the lock ($1)" 5 grep -q held "$E2E_ROOT/held"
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
    STARTED_PIDS+=("$APP_PID")
}

# CPU time the program has used so far, in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat" 2>/dev/null || true; }

# Everything the store holds, one value a line, for comparing before and after.
store_dump() {
    sqlite3 "$STORE_FILE" "SELECT hex(lists.name), list_values.name, hex(list_values.data)
        FROM lists LEFT JOIN list_values ON lists.id = list_values.list_id ORDER BY 1, 2" 2>&1
}

# Fails when a window titled FORBIDDEN_TITLE (if set) is up: one that must not come any more (a
# success box, a new dialog).
expect_no_forbidden_window() {
    [[ -n "${FORBIDDEN_TITLE:-}" ]] || return 0
    xdotool search --all --onlyvisible --pid "$APP_PID" --name "^$FORBIDDEN_TITLE\$" >/dev/null 2>&1 ||
        return 0
    screenshot "forbidden-$1"
    fail "$1: a window '$FORBIDDEN_TITLE' came up"
}

# Waits until the key pad (or window) `pad` has gone and the program has ended, then checks that
# it ended with status `want`, and used less than a second of CPU time after the window went
# (read from /proc: a loaded machine does not make it fail). `quiet` is how many seconds the end
# takes after the window on a quiet machine, as the other waits count it (set_bound); a program
# that spins instead of ending fails on its CPU time, one that hangs on the bound.
expect_end_with_keypad() {
    local pad=$1 want=$2 quiet=$3 what=$4 at_close="" last="" now started gone waited bound
    now_us
    started=$now
    set_bound 20 # the idle limit runs out in ten seconds at sixty times the speed
    while app_running && window_viewable "$pad"; do
        expect_no_forbidden_window "$what"
        now_us
        if ((now - started > bound * 1000000)); then
            set_waited "$started"
            fail "$what: the window is still shown after ${waited} s (bound ${bound} s)"
        fi
        sleep 0.05
    done
    at_close=$(cpu_ticks)
    now_us
    gone=$now
    set_bound "$quiet"
    while app_running; do
        expect_no_forbidden_window "$what"
        last=$(cpu_ticks)
        now_us
        if ((now - gone > bound * 1000000)); then
            set_waited "$gone"
            fail "$what: still running ${waited} s after its window went (bound ${bound} s; $((last - at_close)) ticks of CPU)"
        fi
        sleep 0.05
    done
    set_waited "$gone"
    wait_app_exit 5
    [[ "$status" == "$want" ]] || fail "$what: ended with status $status, not $want"
    if [[ -n "$at_close" && -n "$last" ]]; then
        echo "$what: ended ${waited} s after its window went, $((last - at_close)) ticks of CPU" >&2
        ((last - at_close < $(getconf CLK_TCK))) ||
            fail "$what: $((last - at_close)) ticks of CPU after the window went"
    fi
}

# Checks that a window the program opened over the key pad belongs to it: transient for the key
# pad, asking to stay on top as the key pad does, and (under a window manager) stacked above it,
# once the window manager has stacked it.
check_owned() {
    wait_until "$3 to be transient for the key pad ($2), to stay on top and be above it" 2 \
        window_owned "$1" "$2"
}
window_owned() {
    local id=$1 pad=$2 transient
    transient=$(xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    if [[ -z "$transient" || $((transient)) != "$pad" ]]; then
        seen="transient for '${transient:-nothing}'"
        return 1
    fi
    if ! xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; then
        seen="$(xprop -id "$id" _NET_WM_STATE 2>/dev/null)"
        return 1
    fi
    if under_wm && ! stacked_above "$id" "$pad"; then
        seen="the stack from the bottom: $(echo $(stacking_order))"
        return 1
    fi
}
