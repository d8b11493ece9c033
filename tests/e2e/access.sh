#!/usr/bin/env bash
# Access control in the real binary: a new list named in the picker gets its password at the
# first start and opens with it at the next; three wrong passwords lock the list and end the
# program; the start after that shows the lock notice, whose "Закрыть" ends the program and keeps
# the lock.
source "$(dirname "$0")/lib.sh"
start_x

# Typed through xdotool, whose Cyrillic typing can drop letters on a busy machine; the widget
# tests cover Cyrillic names.
LIST="Private keys"
PASSWORD="Secret-7"

# The program's window with this title and this size.
wait_titled() { wait_sized "^$1\$" "$2" "'$1' ($2)"; }

stop_app() {
    kill "$APP_PID"
    wait_app_exit 10
}

# SQL of one stored value of the list, by its (upper-case) value name.
value_of() {
    local name_hex
    name_hex=$(printf %s "$LIST" | iconv -f UTF-8 -t CP1251 | od -An -v -tx1 | tr -d ' \n')
    echo "SELECT data FROM list_values JOIN lists ON lists.id = list_values.list_id
          WHERE lower(hex(lists.name)) = '$name_hex' AND list_values.name = '$1'"
}

# The local day count (days since 30 December 1899) of now.
local_day_count() {
    local offset seconds
    offset=$(date +%z)
    seconds=$((10#${offset:1:2} * 3600 + 10#${offset:3:2} * 60))
    [[ ${offset:0:1} == - ]] && seconds=$((-seconds))
    awk -v t="$(date +%s)" -v o="$seconds" 'BEGIN { printf "%.8f", (t + o) / 86400 + 25569 }'
}

# --- First start: "Новый список", a name, the warning, then the new password and its confirmation.
start_app
name_new_list "$LIST"

press_enter "$(wait_box "Проверка доступа")" # no password assigned yet
wait_keypad >/dev/null
new=$(wait_window "Ввод нового пароля")
screenshot password-dialog "$new"
type_text "$new" "$PASSWORD"
press_enter "$new"
confirm=$(wait_window "Подтверждение пароля")
type_text "$confirm" "$PASSWORD"
press_enter "$confirm"
press_enter "$(wait_box "Проверка доступа")" # "Пароль успешно установлен"
sleep 0.3
app_running || fail "the program ended after the password was set"

# Sealed: one record of the header (66 bytes), counter (8), nonce (24), one padded block of 256
# and a tag of 16, whatever the password's length, and nothing else beside it.
record=$(sqlite3 "$STORE_FILE" "SELECT length(data) FROM ($(value_of RECORD))")
[[ "$record" == 370 ]] ||
    fail "the store holds no record for '$LIST' (length '$record'; lists: $(sqlite3 "$STORE_FILE" "SELECT hex(name) FROM lists"))"
[[ -z $(sqlite3 "$STORE_FILE" "SELECT length(data) FROM ($(value_of PASS))") ]] ||
    fail "a password beside the record"
plain=$(sqlite3 "$STORE_FILE" "SELECT count(*) FROM ($(value_of RECORD)) WHERE instr(data, CAST('$PASSWORD' AS BLOB)) > 0")
[[ "$plain" == 0 ]] || fail "the password is stored in clear"
stop_app

# --- Second start: the list is offered first and opens with its password.
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей")"
check=$(wait_titled "Проверка доступа" 296x90)
type_text "$check" "$PASSWORD"
press_enter "$check"
wait_keypad >/dev/null
stop_app

# --- Third start: three wrong passwords lock the list for ten minutes and end the program.
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей")"
for wrong in secret-7 Secret7- nothing; do
    check=$(wait_titled "Проверка доступа" 296x90)
    type_text "$check" "$wrong"
    press_enter "$check"
    box=$(wait_box "Проверка доступа")
    [[ "$wrong" == nothing ]] && screenshot lockout-message "$box"
    press_enter "$box"
done
wait_app_exit 10
[[ "$status" == 0 ]] || fail "the lockout ended with status $status"

stamp=$(sqlite3 "$STORE_FILE" "SELECT CAST(data AS TEXT) FROM ($(value_of KEY1))")
[[ -n "$stamp" ]] || fail "no lock stamp after three wrong passwords"
ahead=$(awk -v s="${stamp/,/.}" -v n="$(local_day_count)" 'BEGIN { printf "%.3f", (s - n) * 1440 }')
awk -v d="$ahead" 'BEGIN { exit !(d > 9 && d <= 10.02) }' ||
    fail "the lock stamp $stamp is $ahead minutes ahead, not ten"

# --- Fourth start: the lock notice counts down; "Закрыть" ends the program and keeps the lock.
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей")"
notice=$(wait_titled "Звельта" 376x124)
window_picture "$notice" "" "$E2E_ROOT/notice.png" || fail "no picture of the lock notice"
# The first tick names the list and the time left (or the next moves the time).
wait_picture_changes "$notice" "" "$E2E_ROOT/notice.png" "the lock notice's first tick"
screenshot lock-notice "$notice"
press_enter "$notice"
wait_app_exit 10
[[ "$status" == 0 ]] || fail "\"Закрыть\" ended with status $status"
after=$(sqlite3 "$STORE_FILE" "SELECT CAST(data AS TEXT) FROM ($(value_of KEY1))")
[[ "$after" == "$stamp" ]] || fail "the lock stamp changed from '$stamp' to '$after'"

echo "access: ok"
