#!/usr/bin/env bash
# No copy of a password outlives its use in the running program: its memory, read as root
# through /proc/PID/mem, holds neither a wrong password once it was refused, nor the previous
# password once it was changed, nor a confirmation that did not match once it was refused; each
# looked for in cp1251, UTF-8 and UTF-16. The password in force stays (the session needs it).
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
[[ $(id -u) == 0 ]] || fail "reading another process's memory needs root"
# Every run of eight characters of a text counts: a copy that lost its first character to a
# terminator, or its end to later use, still gives the rest away.
SCAN=(/usr/bin/python3 "$(dirname "$0")/process_memory.py" --window 8)

# Typed through xdotool, whose Cyrillic typing can drop letters on a busy machine: ASCII, random
# enough that no eight characters of one are spelled elsewhere in the process. Each is longer than the one typed after
# it into the same field, or into a field that may take its freed memory, so that a copy left
# unwiped is not overwritten by chance.
LIST="Memory"
WRONG_PASSWORD="Wq5mT2v@Jg8rQ1x&Nk4Zp7Ld3"
OLD_PASSWORD="Oz7q3Zx!kRb3fW6h*Ty2Gm"
MISMATCH="Mx2bN8y%Dv4Hj9Qe"
NEW_PASSWORD="Nc9H4w#pLs"

answer_box() { dismiss_box "$(wait_box "$1")" "$1"; }

type_password() {
    local dialog
    dialog=$(wait_window "$1" 20)
    type_text "$dialog" "$2"
    press_enter "$dialog"
}

# Prints where the program's memory holds the texts, one place a line.
places_of() {
    local status=0
    "${SCAN[@]}" "$APP_PID" "$@" || status=$?
    ((status != 2)) || fail "the program's memory could not be read"
}

# True once the program's memory holds none of the texts; `seen` names where they are.
memory_free_of() {
    seen=$(places_of "$@" | head -20 | tr '\n' ';')
    [[ -z "$seen" ]]
}

typed_text_held() { [[ "$(places_of "$1")" == *utf-16* ]]; }

# The texts may still be on their way out (a handler that has not returned): the wait ends once
# none is found.
expect_gone() {
    wait_until --app "the program's memory to lose $*" 5 memory_free_of "$@"
}

start_x
"$SEED" "$STORE_FILE" "$LIST" "$OLD_PASSWORD" "1=key-one" || fail "could not seed the store"

# --- a wrong password, then the right one ------------------------------------------------------
step "opening the list after a wrong password"
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей" 20)"
dialog=$(wait_window "Проверка доступа" 20)
type_text "$dialog" "$WRONG_PASSWORD"
# The check itself must find what it looks for: the typed text, as the field holds it (UTF-16),
# before it is used.
wait_until --app "the typed text to reach the field" 5 typed_text_held "$WRONG_PASSWORD"
press_enter "$dialog"
answer_box "Проверка доступа" # "Пароль неверен! Доступ запрещен!"
type_password "Проверка доступа" "$OLD_PASSWORD"
pad=$(wait_keypad)
# The password in force is there (cp1251, in the session's record).
[[ "$(places_of "$OLD_PASSWORD")" == *cp1251* ]] ||
    fail "the password in force was not found: the memory check sees nothing"
expect_gone "$WRONG_PASSWORD"

# --- the password changed, after a confirmation that did not match --------------------------
step "changing the password"
menu_choose "$pad" 5 # "Сменить пароль"
type_password "Ввод действующего пароля" "$OLD_PASSWORD"
answer_box "Установка пароля" # "Действующий пароль принят."
type_password "Ввод нового пароля" "$NEW_PASSWORD"
type_password "Подтверждение пароля" "$MISMATCH"
answer_box "Установка пароля" # "Новый пароль не совпадает с подтверждением!"
type_password "Подтверждение пароля" "$NEW_PASSWORD"
answer_box "Проверка доступа" # "Пароль успешно установлен"
expect_gone "$OLD_PASSWORD" "$MISMATCH" "$WRONG_PASSWORD"

step "closing"
menu_choose "$pad" 0 Up # "Выход"
expect_clean_exit 15 "closing"

echo "memory: ok"
