#!/usr/bin/env bash
# Screenshots of every window of the real binary (list picker, password dialog, key pad, About
# window, lock notice) into tests/artifacts, plus what only a real X server shows: dragging the
# key pad snaps it to the screen's right edge and it stops following the mouse, the About window
# opens from the popup menu and from the Alt+Space window menu, and "Выход" ends the program.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PASSWORD=Passw0rd
LIST="Рабочий список"
"$SEED" "$STORE_FILE" "$LIST" "$PASSWORD" 1=first "7=seven key" || fail "could not seed the store"

SCREEN_W=1280 # the Xvfb screen of lib.sh

# Waits for a visible window with this title other than the one given (dialogs and message
# boxes of the access check share their caption).
wait_other_window() {
    local title=$1 other=$2 id
    for ((i = 0; i < 200; i++)); do
        for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
            if [[ "$id" != "$other" ]]; then
                echo "$id"
                return 0
            fi
        done
        app_running || fail "the program ended while waiting for window '$title'"
        sleep 0.05
    done
    fail "no new window '$title' appeared"
}

window_x() { xdotool getwindowgeometry "$1" | awk -F'[ ,]+' '/Position/ {print $3}'; }

# Opens the About window with the popup menu's "О программе", screenshots it and closes it
# with "OK".
about_from_popup() {
    local pad=$1 about
    click_at "$pad" 150 106 3
    sleep 0.3
    # Список ключей, Диапазон ключей, Вид окна, Скрыть данные, password, Режим редактирования,
    # Удалить все данные, О программе
    for _ in 1 2 3 4 5 6 7 8; do xdotool key Down; done
    xdotool key Return
    about=$(wait_window "Звельта")
    sleep 0.5
    screenshot "screen-about" "$about"
    click_at "$about" 464 300 # "OK"
    for ((i = 0; i < 100; i++)); do
        window_gone "Звельта" && return 0
        sleep 0.05
    done
    fail "\"OK\" did not close the About window"
}

# --- the picker, the password dialog and the key pad ---
echo "screens: the picker, the password dialog and the key pad" >&2
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
sleep 0.3
screenshot screen-picker "$picker"
press_enter "$picker"

password=$(wait_window "Проверка доступа" 20)
type_into "$password" "xxxx"
sleep 0.2
screenshot screen-password "$password"
xdotool key --window "$password" ctrl+a BackSpace
type_into "$password" "$PASSWORD"
press_enter "$password"

pad=$(wait_keypad)
sleep 0.5
screenshot screen-keypad "$pad"

# --- dragging: right by 20 px steps; past W - 430 the window snaps to W - 418 and lets go ---
echo "screens: dragging" >&2
start_left=$(window_x "$pad")
xdotool mousemove --window "$pad" 150 106 sleep 0.1 mousedown 1
for ((step = 0; step < (SCREEN_W - 430 - start_left) / 20 + 3; step++)); do
    xdotool mousemove_relative -- 20 0 sleep 0.03
done
sleep 0.3
snapped=$(window_x "$pad")
[[ "$snapped" == $((SCREEN_W - 418)) ]] ||
    fail "dragged from $start_left the key pad is at x=$snapped, not snapped to $((SCREEN_W - 418))"
# Still held, but the window no longer follows.
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- -30 0 sleep 0.03; done
sleep 0.3
xdotool mouseup 1
[[ "$(window_x "$pad")" == "$snapped" ]] || fail "the key pad followed the mouse after the snap"
screenshot screen-keypad-snapped root

# --- the About window, from the popup menu and from the window menu ---
echo "screens: the About window, from the popup menu and from the window menu" >&2
about_from_popup "$pad"
# A window manager keeps Alt+Space for its own window menu (desktop.sh reaches the About
# window from the keyboard through the popup menu there).
if ! under_wm; then
    key_to "$pad" alt+space
    sleep 0.3
    xdotool key Down Return # the separator is skipped: "&О программе"
    about=$(wait_window "Звельта")
    click_at "$about" 464 300
    sleep 0.3
    window_gone "Звельта" || fail "the About window from the window menu did not close"
fi

# --- "Выход": the close handler fades the window out and the program ends ---
echo "screens: Выход" >&2
click_at "$pad" 150 106 3
sleep 0.3
for _ in 1 2 3 4 5 6 7 8 9; do xdotool key Down; done
xdotool key Return
wait_app_exit 15
[[ "$status" == 0 ]] || fail "\"Выход\" ended the program with status $status"

# --- three wrong passwords lock the list; the next start shows the lock notice ---
echo "screens: three wrong passwords lock the list; the next start shows the lock notice" >&2
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
press_enter "$picker"
previous=""
for attempt in 1 2 3; do
    dialog=$(wait_other_window "Проверка доступа" "$previous")
    type_into "$dialog" "wrong$attempt"
    press_enter "$dialog"
    box=$(wait_other_window "Проверка доступа" "$dialog")
    sleep 0.2
    [[ $attempt == 3 ]] && screenshot screen-lockout-box "$box"
    press_enter "$box"
    previous=$box
done
wait_app_exit 10
[[ "$status" == 0 ]] || fail "the lockout ended the program with status $status"

start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
press_enter "$picker"
notice=$(wait_window "Звельта")
sleep 1.5 # the first tick names the list and the time left
screenshot screen-locknotice "$notice"
click_at "$notice" 190 100 # "Закрыть"
wait_app_exit 10
[[ "$status" == 0 ]] || fail "\"Закрыть\" ended the program with status $status"

echo "screens: ok"
