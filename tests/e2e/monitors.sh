#!/usr/bin/env bash
# Two monitors side by side: an X screen of 2304 x 800 split by RandR into a 1280 x 800 monitor
# (the primary) and a 1024 x 768 one on its right (xrandr --setmonitor). The key pad keeps to the
# edges of the monitor under the pointer, with the rules it has on one screen: dragged right on
# the first it is held at that monitor's right edge, and a drag that goes on carries it over to
# the second, and back; at the desktop's own edges the drag ends. A message box over the key pad
# opens on the key pad's monitor, and the menu opened near a monitor's bottom or right edge stays
# on that monitor.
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
carried-to-second - 40 20 0 $((FIRST_W - 418 + 800)),342
carried-back-to-first - 40 -20 0 $((FIRST_W - 418)),342
second-stays $((FIRST_W + 300)),200 0 0 0 $((FIRST_W + 300)),200
second-right-edge - 30 20 0 $((FIRST_W + SECOND_W - 418)),200
second-left-edge - 40 -20 0 ${FIRST_W},200
second-bottom-edge - 40 0 20 ${FIRST_W},$((768 - 117))
EOF

# A box over the key pad on the second monitor: centred over it, on that monitor.
menu_choose "$pad" 6 # "Режим редактирования": "Сначала ввести значение сеансового ключа, ..."
box=$(wait_window "Звельта")
read -r bx by bw bh < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ { x = $4 }
    /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print x, y, w, h }')
screenshot monitors-box-on-second root
((bx >= FIRST_W && bx + bw <= FIRST_W + SECOND_W && by >= 0 && by + bh <= 768)) ||
    fail "the box over the key pad on the second monitor is at $bx,$by (${bw}x${bh})"
# Centred over the key pad (1280,651 418x116) as far as the monitor lets it: its middle column
# is the key pad's, give or take the frame.
((bx + bw / 2 - (FIRST_W + 209) <= 2 && (FIRST_W + 209) - bx - bw / 2 <= 2)) ||
    fail "the box is not centred over the key pad: at $bx,$by (${bw}x${bh})"
dismiss_box "$box"
menu_choose "$pad" 6 # edit mode off again

# The menu opened near an edge stays on the monitor it opens on: the key pad at the bottom-right
# corner of each monitor, the menu opened at the key pad's bottom-right corner.
while read -r what left top right bottom; do
    xdotool windowmove "$pad" $((right - 418)) $((bottom - 117))
    wait_place "$pad" "$((right - 418)),$((bottom - 117))" "$what: the key pad moved"
    click_at "$pad" 410 112 3
    menu=$(wait_new_window "$what: the key pad's popup menu" "$pad")
    wait_still "$menu" "$what: the popup menu"
    read -r mx my mw mh < <(xwininfo -id "$menu" | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print x, y, w, h }')
    screenshot "monitors-menu-$what" root
    xdotool key Escape
    wait_closed "$menu" "$what: the popup menu"
    ((mx >= left && mx + mw <= right && my >= top && my + mh <= bottom)) ||
        fail "$what: the menu at $mx,$my (${mw}x${mh}) leaves the monitor $left,$top to $right,$bottom"
    echo "monitors: $what: the menu at $mx,$my (${mw}x${mh})" >&2
done <<EOF
first-corner 0 0 $FIRST_W 800
second-corner $FIRST_W 0 $((FIRST_W + SECOND_W)) 768
EOF

menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"
echo "monitors: ok"
