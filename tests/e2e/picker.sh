#!/usr/bin/env bash
# The list picker of the real binary: "Отмена" ends the process and leaves the store untouched;
# Escape does not close it; "ОК" on an empty box or on the marker item reached with the arrow
# keys is refused; the marker chosen in the drop-down lets a new name be typed, which Enter
# accepts and which the next start offers as a list.
source "$(dirname "$0")/lib.sh"
start_x

PICKER="Выбор списка сеансовых ключей"
ERROR_CAPTION="Новое имя списка ключей"
# Latin: xdotool's Cyrillic typing can drop letters on a busy machine.
NEW_LIST="Test 1"

# Waits until no window has this title any more.
wait_gone() {
    for ((i = 0; i < 200; i++)); do
        window_gone "$1" && return 0
        sleep 0.05
    done
    fail "window '$1' stayed open"
}

start_app
picker=$(wait_window "$PICKER")
screenshot picker "$picker"
before=$(sha256sum "$STORE_FILE" | cut -d' ' -f1)
click_at "$picker" 252 70   # "Отмена"
wait_app_exit 10
[[ "$status" == 0 ]] || fail "Отмена ended with status $status"
after=$(sha256sum "$STORE_FILE" | cut -d' ' -f1)
[[ "$before" == "$after" ]] || fail "Отмена changed the store"

start_app
picker=$(wait_window "$PICKER")
key_to "$picker" Escape
sleep 0.3
window_gone "$PICKER" && fail "Escape closed the picker"

# Nothing chosen: "ОК" asks for a name and the picker stays.
press_enter "$picker"
press_enter "$(wait_window "$ERROR_CAPTION")"
wait_gone "$ERROR_CAPTION"
window_gone "$PICKER" && fail "the picker closed on an empty name"

# The marker reached with the arrow keys stays pick-only and is refused as a name.
key_to "$picker" Down
sleep 0.2
press_enter "$picker"
press_enter "$(wait_window "$ERROR_CAPTION")"
wait_gone "$ERROR_CAPTION"
window_gone "$PICKER" && fail "the picker accepted the marker as a name"

# Chosen in the drop-down, the marker makes room for a new name; Enter accepts it.
focus_window "$picker"
xdotool key F4
sleep 0.3
xdotool key Return
sleep 0.3
xdotool type --delay 30 "$NEW_LIST"
xdotool key Return
wait_window "Проверка доступа" >/dev/null # the new list has no password yet
kill "$APP_PID"
wait_app_exit 10

name_hex=$(printf %s "$NEW_LIST" | iconv -f UTF-8 -t CP1251 | od -An -v -tx1 | tr -d ' \n')
found=$(sqlite3 "$STORE_FILE" "SELECT count(*) FROM lists WHERE lower(hex(name)) = '$name_hex'")
[[ "$found" == 1 ]] || fail "the typed name did not become a list"
echo "picker: ok"
