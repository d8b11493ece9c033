#!/usr/bin/env bash
# The idle limit reached while windows are open, in the real binary with its clock and timers
# run 60 times as fast by libfaketime (ten minutes in ten seconds). In the start-up dialogs the
# run ends at once; over the key pad the open windows end, no handler goes on into a write, a
# success message or a new dialog, and the program ends within a few seconds of its key pad,
# using less than a second of CPU time after it. The store is as it was (a new list: no password
# and no keys); a first start left in the picker leaves no store behind.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
command -v sqlite3 >/dev/null || fail "the sqlite3 shell is needed to look into the store"
start_x

SPEED=60
BOUND=3 # seconds from the key pad's going to the end of the process
PASSWORD=idle-pass
PICKER="Выбор списка сеансовых ключей"

seed_work() {
    rm -rf "$XDG_DATA_HOME"
    "$SEED" "$STORE_FILE" "Work" "$PASSWORD" 1=first 7=seven 40=last ||
        fail "could not seed the store"
    before=$(store_dump)
}
expect_store_unchanged() {
    [[ "$(store_dump)" == "$before" ]] || fail "$1: the store changed: $(store_dump)"
}

# Starts the sped-up program on "Work" and enters its password; the key pad's id goes to pad.
open_work_fast() {
    start_app_fast "$SPEED"
    press_enter "$(wait_window "$PICKER")"
    local dialog
    dialog=$(wait_window "Проверка доступа")
    type_into "$dialog" "$PASSWORD"
    press_enter "$dialog"
    pad=$(wait_keypad)
}

# "Сменить пароль" up to the dialog with this caption; its id goes to dialog.
change_password_up_to() {
    menu_choose "$pad" 5
    dialog=$(wait_window "Ввод действующего пароля")
    [[ $1 == current ]] && return 0
    type_into "$dialog" "$PASSWORD"
    press_enter "$dialog"
    dismiss_box "$(wait_window "Установка пароля")" "Установка пароля" # "Действующий пароль принят."
    dialog=$(wait_window "Ввод нового пароля")
    type_into "$dialog" "NEWPW"
    press_enter "$dialog"
    dialog=$(wait_window "Подтверждение пароля")
    [[ $1 == confirmation ]] && return 0
    type_into "$dialog" "OTHER"
    press_enter "$dialog"
    dialog=$(wait_window "Установка пароля") # "Новый пароль не совпадает с подтверждением!"
}

# --- start-up dialogs: the run ends at once -------------------------------------------------------
rm -rf "$XDG_DATA_HOME"
start_app_fast "$SPEED"
picker=$(wait_window "$PICKER")
expect_end_with_keypad "$picker" 0 "$BOUND" "picker on a first start"
[[ ! -e "$XDG_DATA_HOME/orvandeks" ]] || fail "the picker's first start left $(ls -A "$XDG_DATA_HOME")"

seed_work
start_app_fast "$SPEED"
press_enter "$(wait_window "$PICKER")"
dialog=$(wait_window "Проверка доступа")
expect_end_with_keypad "$dialog" 0 "$BOUND" "password dialog at start-up"
expect_store_unchanged "password dialog at start-up"

# --- over the key pad -----------------------------------------------------------------------------
# A change whose confirmation differed, its box left open: once a loop that spun for ever.
for state in current confirmation mismatch-box; do
    seed_work
    open_work_fast
    change_password_up_to "$state"
    screenshot "idle-change-$state"
    FORBIDDEN_TITLE="Проверка доступа" expect_end_with_keypad "$pad" 0 "$BOUND" "change: $state"
    expect_store_unchanged "change: $state"
done

seed_work
open_work_fast
menu_choose "$pad" 0 Up Up # О программе
wait_window "Звельта" >/dev/null
expect_end_with_keypad "$pad" 0 "$BOUND" "About"
expect_store_unchanged "About"

# A new list's first password dialog left open: no success, no password, no keys.
rm -rf "$XDG_DATA_HOME"
start_app_fast "$SPEED"
name_new_list "Idle new"
dismiss_box "$(wait_window "Проверка доступа")" "Проверка доступа" # no password yet
wait_window "Ввод нового пароля" >/dev/null
pad=$(wait_keypad)
FORBIDDEN_TITLE="Проверка доступа" expect_end_with_keypad "$pad" 0 "$BOUND" "first password"
values=$(sqlite3 "$STORE_FILE" "SELECT count(*) FROM list_values")
[[ "$values" == 0 ]] || fail "first password: the new list holds $values values"

echo "endings_idle: ok"
