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
wait_other_window() { wait_found "a new window '$1'" 10 other_window_shown "$1" "$2"; }
other_window_shown() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
        if [[ "$id" != "$2" ]]; then
            found=$id
            return 0
        fi
    done
    return 1
}

# Opens the About window with the popup menu's "О программе", screenshots it and closes it
# with "OK".
about_from_popup() {
    local pad=$1 about
    # Список ключей, Диапазон ключей, Вид окна, Скрыть данные, password, Режим редактирования,
    # Удалить все данные, О программе
    menu_choose "$pad" 8
    about=$(wait_window "Звельта")
    wait_painted "$about" "the About window"
    screenshot "screen-about" "$about"
    click_at "$about" 464 300 # "OK"
    wait_until "\"OK\" to close the About window" 5 window_gone "Звельта"
}

# --- the picker, the password dialog and the key pad ---
step "the picker, the password dialog and the key pad"
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
wait_still "$picker" "the picker"
screenshot screen-picker "$picker"
press_enter "$picker"

password=$(wait_window "Проверка доступа" 20)
window_picture "$password" "" "$E2E_ROOT/password-empty.png" || fail "no picture of the password dialog"
type_into "$password" "xxxx"
wait_picture_changes "$password" "" "$E2E_ROOT/password-empty.png" "the typed password's marks"
wait_still "$password" "the password dialog"
screenshot screen-password "$password"
xdotool key --window "$password" ctrl+a BackSpace
type_into "$password" "$PASSWORD"
press_enter "$password"

pad=$(wait_keypad)
wait_still "$pad" "the key pad"
screenshot screen-keypad "$pad"

# --- dragging: right by 20 px steps; past W - 430 the window snaps to W - 418 and lets go ---
step "dragging"
start_left=$(window_x "$pad")
xdotool mousemove --window "$pad" 150 106 sleep 0.1 mousedown 1
for ((move = 0; move < (SCREEN_W - 430 - start_left) / 20 + 3; move++)); do
    xdotool mousemove_relative -- 20 0 sleep 0.03
done
snapped=$((SCREEN_W - 418))
wait_place "$pad" "$snapped,$(window_place "$pad" | cut -d, -f2)" \
    "the key pad dragged from x=$start_left, snapped to the right edge,"
# Still held, but the window no longer follows.
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- -30 0 sleep 0.03; done
sleep 0.3
xdotool mouseup 1
[[ "$(window_x "$pad")" == "$snapped" ]] || fail "the key pad followed the mouse after the snap"
screenshot screen-keypad-snapped root

# --- the About window, from the popup menu and from the window menu ---
step "the About window, from the popup menu and from the window menu"
about_from_popup "$pad"
# A window manager keeps Alt+Space for its own window menu (desktop.sh reaches the About
# window from the keyboard through the popup menu there).
if ! under_wm; then
    shown=$(app_windows)
    key_to "$pad" alt+space
    wait_new_window "the window menu" $shown >/dev/null
    xdotool key Down Return # the separator is skipped: "&О программе"
    about=$(wait_window "Звельта")
    click_at "$about" 464 300
    wait_until "the About window from the window menu to close" 5 window_gone "Звельта"
fi

# --- "Выход": the close handler fades the window out and the program ends ---
step "Выход"
menu_choose "$pad" 9
wait_app_exit 15
[[ "$status" == 0 ]] || fail "\"Выход\" ended the program with status $status"

# --- three wrong passwords lock the list; the next start shows the lock notice ---
step "three wrong passwords lock the list; the next start shows the lock notice"
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
press_enter "$picker"
previous=""
for attempt in 1 2 3; do
    dialog=$(wait_other_window "Проверка доступа" "$previous")
    type_into "$dialog" "wrong$attempt"
    press_enter "$dialog"
    box=$(wait_other_window "Проверка доступа" "$dialog")
    if [[ $attempt == 3 ]]; then
        wait_still "$box" "the lockout box"
        screenshot screen-lockout-box "$box"
    fi
    press_enter "$box"
    previous=$box
done
wait_app_exit 10
[[ "$status" == 0 ]] || fail "the lockout ended the program with status $status"

start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
press_enter "$picker"
notice=$(wait_window "Звельта")
window_picture "$notice" "" "$E2E_ROOT/notice.png" || fail "no picture of the lock notice"
# The first tick names the list and the time left (or the next moves the time).
wait_picture_changes "$notice" "" "$E2E_ROOT/notice.png" "the lock notice's first tick"
screenshot screen-locknotice "$notice"
click_at "$notice" 190 100 # "Закрыть"
wait_app_exit 10
[[ "$status" == 0 ]] || fail "\"Закрыть\" ended the program with status $status"

echo "screens: ok"
