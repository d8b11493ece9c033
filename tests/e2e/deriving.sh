#!/usr/bin/env bash
# While the key of a typed password is derived (seconds for a list sealed with the most a stored
# list may ask for), the password dialog stays on screen with its controls greyed out until the
# key pad is shown: never a blank screen between the two. SIGTERM meanwhile ends the program at
# once, and nothing of the check is used: the store and this machine's memory of the lists stay
# as they were.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PASSWORD=slow-pass
PICKER="Выбор списка сеансовых ключей"
MEMORY=$HOME/.local/state/orvandeks/lists-seen
OK_BUTTON=75x25+56+56 # "OK" in the password dialog

rm -rf "$XDG_DATA_HOME"
"$SEED" --slow "$STORE_FILE" "Work" "$PASSWORD" 1=first || fail "could not seed the store"
before=$(store_dump)

# Starts the program, types the password into its dialog and presses Enter; returns once the
# dialog has greyed out, that is once the derivation runs. Sets `dialog`.
start_deriving() {
    start_app
    press_enter "$(wait_window "$PICKER" 20)"
    dialog=$(wait_sized '^Проверка доступа$' 296x90 "the password dialog")
    wait_still "$dialog" "the password dialog"
    type_text "$dialog" "$PASSWORD"
    window_picture "$dialog" "$OK_BUTTON" "$E2E_ROOT/ok-enabled.png" ||
        fail "no picture of the password dialog"
    press_enter "$dialog"
    wait_picture_changes "$dialog" "$OK_BUTTON" "$E2E_ROOT/ok-enabled.png" \
        "the password dialog's OK to grey out"
}

# The derivation runs: the dialog is there, greyed out, the key pad not yet.
start_deriving
window_viewable "$dialog" || fail "the password dialog is not on screen while the key is derived"
screenshot deriving-dialog
sized_window_shown '' 418x116 >/dev/null && fail "the key pad opened before the key was derived"
# Then the key pad, and the dialog goes.
pad=$(wait_keypad)
wait_closed "$dialog" "the password dialog"
screenshot deriving-keypad
click_at "$pad" 48 24
wait_clipboard "first"
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"
[[ "$(store_dump)" == "$before" ]] || fail "opening the list changed the store"

# SIGTERM while the key is derived: the end at once, with nothing of the check remembered.
rm -f "$MEMORY"
start_deriving
kill -TERM "$APP_PID"
wait_app_exit 5
[[ "$status" == 0 ]] || fail "SIGTERM during the derivation: ended with status $status"
[[ "$(store_dump)" == "$before" ]] || fail "SIGTERM during the derivation: the store changed"
[[ ! -e "$MEMORY" ]] || fail "SIGTERM during the derivation: the list was remembered: $(cat "$MEMORY")"

echo "deriving: ok"
