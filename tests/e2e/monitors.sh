#!/usr/bin/env bash
# Two monitors side by side: an X screen of 2304 x 800 split by RandR into a 1280 x 800 monitor
# (the primary) and a 1024 x 768 one on its right (xrandr --setmonitor). The key pad keeps to the
# edges of the monitor it is on, with the rules it has on one screen: on the first it snaps to
# that monitor's right edge, not the desktop's; moved to the second it stays there, and snaps to
# that monitor's own edges.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
command -v xrandr >/dev/null || fail "xrandr is needed (scripts/install-deps.sh --test)"

FIRST_W=1280
SECOND_W=1024
displayfd=$E2E_ROOT/displayfd
mkfifo "$displayfd"
Xvfb -displayfd 3 -screen 0 $((FIRST_W + SECOND_W))x800x24 -nolisten tcp -noreset \
    3>"$displayfd" 2>"$E2E_ROOT/xvfb.log" &
XVFB_PID=$!
read -r -t 10 display <"$displayfd" || fail "Xvfb did not start: $(cat "$E2E_ROOT/xvfb.log")"
export DISPLAY=:$display
wait_until "Xvfb on $DISPLAY to answer" 5 xdotool getdisplaygeometry
xrandr --setmonitor first ${FIRST_W}/339x800/212+0+0 screen >/dev/null &&
    xrandr --setmonitor second ${SECOND_W}/271x768/203+${FIRST_W}+0 none >/dev/null ||
    fail "could not split the screen into two monitors"
[[ -n "$WINDOW_MANAGER" ]] && start_wm

PASSWORD="Secret-7"
"$SEED" "$STORE_FILE" "Work" "$PASSWORD" "1=first" || fail "could not seed the store"

# Drags the key pad by its surface in 20-pixel steps by dx, dy (in steps) and lets go.
drag_by() {
    local pad=$1 steps=$2 dx=$3 dy=$4
    xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.2 mousedown 1
    for ((s = 0; s < steps; s++)); do xdotool mousemove_relative -- "$dx" "$dy" sleep 0.03; done
    sleep 0.3
    xdotool mouseup 1
}

start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей")"
dialog=$(wait_sized '^Проверка доступа$' 296x90 "the password dialog")
focus_window "$dialog"
xdotool type --delay 30 "$PASSWORD"
press_enter "$dialog"
pad=$(wait_keypad)
# Centred on the first monitor, the primary one.
wait_place "$pad" "$(((FIRST_W - 418) / 2)),$(((800 - 116) / 2))" \
    "the key pad, centred on the first monitor,"
screenshot monitors-start root

# Table: where the key pad goes on each monitor. A case moves it first (xdotool, as a window
# manager or another program could), then drags it (steps of dx,dy), and names where it ends.
while read -r what move_to steps dx dy expected; do
    if [[ "$move_to" != - ]]; then
        xdotool windowmove "$pad" "${move_to%,*}" "${move_to#*,}"
        wait_place "$pad" "$move_to" "$what: the key pad moved"
        # A mouse move over the key pad without a press applies the edge rules.
        xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.1 \
            mousemove_relative -- 3 0 sleep 0.3
    fi
    [[ "$steps" == 0 ]] || drag_by "$pad" "$steps" "$dx" "$dy"
    wait_place "$pad" "$expected" "$what: the key pad"
    screenshot "monitors-$what" root
done <<EOF
first-right-edge - 30 20 0 $((FIRST_W - 418)),342
second-stays $((FIRST_W + 300)),200 0 0 0 $((FIRST_W + 300)),200
second-right-edge - 30 20 0 $((FIRST_W + SECOND_W - 418)),200
second-left-edge - 40 -20 0 ${FIRST_W},200
second-bottom-edge - 40 0 20 ${FIRST_W},$((768 - 117))
EOF

menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"
echo "monitors: ok"
