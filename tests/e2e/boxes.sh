#!/usr/bin/env bash
# Message boxes open where the eye is: centred over the window that leads to them (the picker,
# the password dialog, the key pad), or, with no window of the program shown, centred on the
# screen; always within the screen's work area (a box over the key pad in a corner stays on
# screen), never at a corner. Bare, under openbox and under icewm (whose task bar takes the
# bottom rows). A frame is the window's with what the window manager draws around it.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PASSWORD="Secret-7"
"$SEED" "$STORE_FILE" "Work" "$PASSWORD" "1=first" || fail "could not seed the store"

# A window's frame on the desktop as "left top width height": its own place and size widened
# by the frame the window manager announces (_NET_FRAME_EXTENTS: left, right, top, bottom).
frame_of() {
    local info x y w h l=0 r=0 t=0 b=0 extents
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
    w=$(awk '/Width:/ { print $2 }' <<<"$info")
    h=$(awk '/Height:/ { print $2 }' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [[ -z "$extents" ]] || IFS=', ' read -r l r t b <<<"$extents"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# The part of the screen that panels leave free (the whole screen without a window manager).
work_area() {
    local area
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | tr -d ',' | cut -d' ' -f1-4)
    [[ -n "$area" ]] || area="0 0 $(xdotool getdisplaygeometry)"
    echo "$area"
}

# Waits until the box's frame is centred over `over` (a frame, or "screen" for the work area)
# and kept within the work area, within 2 pixels (halves round either way); fails naming both
# places when it is not so within 5 seconds of the box's showing.
expect_opened_over() {
    local box=$1 over=$2 what=$3 frame="" x y
    local al at aw ah ol ot ow oh bl bt bw bh
    read -r al at aw ah <<<"$(work_area)"
    [[ "$over" == screen ]] && over="$al $at $aw $ah"
    read -r ol ot ow oh <<<"$over"
    for ((i = 0; i < 100; i++)); do
        frame=$(frame_of "$box") || fail "$what: the box went away"
        read -r bl bt bw bh <<<"$frame"
        x=$((ol + (ow - bw) / 2))
        y=$((ot + (oh - bh) / 2))
        ((x > al + aw - bw)) && x=$((al + aw - bw))
        ((x < al)) && x=$al
        ((y > at + ah - bh)) && y=$((at + ah - bh))
        ((y < at)) && y=$at
        if ((bl - x <= 2 && x - bl <= 2 && bt - y <= 2 && y - bt <= 2)); then
            echo "boxes: $what: frame at $bl,$bt (${bw}x${bh}), centred at $x,$y" >&2
            return 0
        fi
        sleep 0.05
    done
    screenshot "boxes-misplaced-$what" root
    fail "$what: the box's frame is at $bl,$bt (${bw}x${bh}), not at $x,$y (over $over, work area $al $at $aw $ah)"
}

# --- A new list: the picker's box, start-up's warning, the first password's boxes -------------
start_app
picker=$(wait_window "Выбор списка сеансовых ключей" 20)
focus_window "$picker"
xdotool key F4
drop_down=$(wait_new_window "the picker's drop-down list" "$picker")
xdotool key Down Return # "Work", then "Новый список": the box becomes editable and empty
wait_closed "$drop_down" "the picker's drop-down list"
focus_window "$picker"
xdotool key Return # "ОК" with no name
box=$(wait_window "Новое имя списка ключей")
expect_opened_over "$box" "$(frame_of "$picker")" "over the picker"
screenshot boxes-picker root
dismiss_box "$box" "Новое имя списка ключей"
focus_window "$picker"
xdotool type --delay 30 "Boxes"
xdotool key Return
# "ПО УМОЛЧАНИЮ ПАРОЛЬ ДОСТУПА НЕ НАЗНАЧЕН!": no window of the program is shown.
box=$(wait_box "Проверка доступа")
expect_opened_over "$box" screen "with no window shown"
screenshot boxes-no-window root
press_enter "$box"
pad=$(wait_keypad)
dialog=$(wait_sized '^Ввод нового пароля$' 296x90 "the new password's dialog")
press_enter "$dialog" # an empty field: "Поле должно быть заполнено!"
box=$(wait_window "Установка пароля")
expect_opened_over "$box" "$(frame_of "$dialog")" "over the password dialog"
screenshot boxes-password-dialog root
dismiss_box "$box" "Установка пароля"
set_first_password "$PASSWORD"

# The key pad in the bottom-right corner of the work area: a box over it is kept on screen.
read -r al at aw ah <<<"$(work_area)"
centred=$(window_place "$pad")
xdotool windowmove "$pad" $((al + aw - 418)) $((at + ah - 117))
window_moved() { [[ "$(window_place "$pad")" != "$centred" ]]; }
wait_until "the key pad to move to the corner" 5 window_moved
menu_choose "$pad" 6 # "Режим редактирования": "Сначала ввести значение сеансового ключа, ..."
box=$(wait_window "Звельта")
expect_opened_over "$box" "$(frame_of "$pad")" "over the key pad in the corner"
screenshot boxes-key-pad-corner root
dismiss_box "$box"
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"

# --- A wrong password: the dialog has gone, the key pad is not shown yet -----------------------
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей" 20)" # "Boxes", the first
dialog=$(wait_sized '^Проверка доступа$' 296x90 "the password dialog")
focus_window "$dialog"
xdotool type --delay 30 "wrong"
press_enter "$dialog"
box=$(wait_box "Проверка доступа")
expect_opened_over "$box" screen "after a wrong password"
screenshot boxes-wrong-password root
kill "$APP_PID"
wait_app_exit 10
echo "boxes: ok"
