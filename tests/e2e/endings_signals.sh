#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP (a session's logout) end the real binary at once, writing nothing,
# and so does the loss of its X server, in several window states: the password dialog at
# start-up, the key pad alone, and a password change waiting for its confirmation. Afterwards the
# store holds exactly what it held before, and the list opens with its old password and keys.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
command -v sqlite3 >/dev/null || fail "the sqlite3 shell is needed to look into the store"
start_x

PASSWORD=signal-pass
PICKER="Выбор списка сеансовых ключей"
BUTTON1=(48 24)
BUTTON7=(128 56)

rm -rf "$XDG_DATA_HOME"
"$SEED" "$STORE_FILE" "Work" "$PASSWORD" 1=first 7=seven 40=last || fail "could not seed the store"
before=$(store_dump)

# Starts the program and brings it to a window state.
bring_to() {
    start_app
    press_enter "$(wait_window "$PICKER" 20)"
    local dialog
    dialog=$(wait_window "Проверка доступа" 20)
    [[ $1 == startup-password ]] && return 0
    type_into "$dialog" "$PASSWORD"
    press_enter "$dialog"
    pad=$(wait_keypad)
    [[ $1 == keypad ]] && return 0
    menu_choose "$pad" 5 # Сменить пароль
    dialog=$(wait_window "Ввод действующего пароля")
    type_into "$dialog" "$PASSWORD"
    press_enter "$dialog"
    dismiss_box "$(wait_window "Установка пароля")" "Установка пароля"
    dialog=$(wait_window "Ввод нового пароля")
    type_into "$dialog" "NEWPW"
    press_enter "$dialog"
    wait_window "Подтверждение пароля" >/dev/null
}

expect_nothing_lost() {
    [[ "$(store_dump)" == "$before" ]] || fail "$1: the store changed"
}

for signal in TERM INT HUP; do
    for state in startup-password keypad confirmation; do
        bring_to "$state"
        screenshot "signal-$state"
        kill -s "$signal" "$APP_PID"
        wait_app_exit 5
        [[ "$status" == 0 ]] || fail "SIG$signal in $state: ended with status $status"
        expect_nothing_lost "SIG$signal in $state"
    done
done

# The X server goes away: the program ends (Qt reports the broken connection, status 1). This runs
# in the bare pass only: under openbox, after a killed server and a new one with a new openbox,
# the next program's first window was now and then never mapped (no map request reached openbox,
# which sat idle in its loop), a fault of that restart not yet understood.
under_wm && x_losses=() || x_losses=(startup-password keypad confirmation)
for state in "${x_losses[@]}"; do
    bring_to "$state"
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    wait_app_exit 5
    [[ "$status" == 1 ]] || fail "X server killed in $state: ended with status $status"
    grep -q "X11 connection broke" "$APP_LOG" || fail "X server killed in $state: $(cat "$APP_LOG")"
    expect_nothing_lost "X server killed in $state"
    start_x
done

# The list opens with its old password and gives its keys.
bring_to keypad
click_at "$pad" "${BUTTON7[@]}"
wait_clipboard "seven"
click_at "$pad" "${BUTTON1[@]}"
wait_clipboard "first"
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"
expect_nothing_lost "the last session"

echo "endings_signals: ok"
