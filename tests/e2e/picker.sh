#!/usr/bin/env bash
# The list picker of the real binary: "Отмена" (clicked, or Enter while it has the focus) ends the
# process and leaves the store untouched, on a first start no store at all; a store error during
# start-up ends the run with status 1;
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
wait_gone() { wait_until "window '$1' to close" 2 window_gone "$1"; }

# A first start cancelled in the picker, by a click or by Enter on the focused "Отмена", ends
# with status 0 and leaves no store folder or file behind.
for how in click enter; do
    start_app
    picker=$(wait_window "$PICKER")
    [[ $how == click ]] && screenshot picker "$picker"
    if [[ $how == click ]]; then
        click_at "$picker" 252 70 # "Отмена"
    else
        key_to "$picker" Tab # from the box to "ОК"
        key_to "$picker" Tab # to "Отмена"
        press_enter "$picker"
    fi
    wait_app_exit 10
    [[ "$status" == 0 ]] || fail "Отмена ($how) ended with status $status"
    [[ ! -e "$XDG_DATA_HOME/orvandeks" ]] ||
        fail "Отмена ($how) on a first start left $(ls -AR "$XDG_DATA_HOME")"
done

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
press_enter "$picker"
press_enter "$(wait_window "$ERROR_CAPTION")"
wait_gone "$ERROR_CAPTION"
window_gone "$PICKER" && fail "the picker accepted the marker as a name"

# Chosen in the drop-down, the marker makes room for a new name; Enter accepts it.
name_new_list "$NEW_LIST"
wait_window "Проверка доступа" >/dev/null # the new list has no password yet
kill "$APP_PID"
wait_app_exit 10

name_hex=$(printf %s "$NEW_LIST" | iconv -f UTF-8 -t CP1251 | od -An -v -tx1 | tr -d ' \n')
found=$(sqlite3 "$STORE_FILE" "SELECT count(*) FROM lists WHERE lower(hex(name)) = '$name_hex'")
[[ "$found" == 1 ]] || fail "the typed name did not become a list"

# With a store: "Отмена" leaves it as it was.
before=$(sha256sum "$STORE_FILE" | cut -d' ' -f1)
start_app
click_at "$(wait_window "$PICKER")" 252 70
wait_app_exit 10
[[ "$status" == 0 ]] || fail "Отмена ended with status $status"
[[ "$before" == "$(sha256sum "$STORE_FILE" | cut -d' ' -f1)" ]] || fail "Отмена changed the store"

# A store error after the store has opened (another program keeps it locked past the wait
# once the picker is up) is reported and ends the run with status 1.
start_app
picker=$(wait_window "$PICKER")
hold_lock "BEGIN EXCLUSIVE"
press_enter "$picker"
box=$(wait_window "Звельта" 20)
screenshot picker-store-error "$box"
dismiss_box "$box"
wait_app_exit 10
[[ "$status" == 1 ]] || fail "a store error during start-up ended the run with status $status"
release_lock
echo "picker: ok"
