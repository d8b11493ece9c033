#!/usr/bin/env bash
# Secrets of the real binary stay secret: a whole session (a list opened with its password, keys
# revealed masked and plain, a key stored in edit mode, the password changed, the list opened
# again with the new one) writes no key and no password to standard output, standard error or
# any file but the store, where they are sealed, even with all of Qt's debug messages on. A copy
# of the store gives nothing without the password, and an independent reader opens it with the
# password to the keys the program showed. A list of 3.02 is sealed when it is opened.
# The list names, keys and passwords are hostile texts (quotes, semicolons, SQL, backslashes,
# slashes), which come back exactly and leave the other list alone. The store's folder ends up
# 0700 and its file 0600, also when they were wider before, and a store made under a permissive
# umask is born that way.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
command -v sqlite3 >/dev/null || fail "the sqlite3 shell is needed to look into the store"

# Every debug message of Qt's own is on, so that the output checked below is the most the
# program can ever write.
export QT_LOGGING_RULES='*.debug=true'
export XDG_RUNTIME_DIR=$E2E_ROOT/runtime
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
STORE_FOLDER=$(dirname "$STORE_FILE")
SESSION_LOG=$E2E_ROOT/session.log
BUTTON1=(48 24)
BUTTON3=(208 24)
BUTTON7=(128 56)

# Typed through xdotool, whose Cyrillic typing can drop letters on a busy machine: the hostile
# part is ASCII. The list sorts before "Other", so the picker offers it first.
LIST="a/../b\\c'); DROP TABLE lists;--"
PASSWORD1="p'w;\"--\\x"
PASSWORD2="q\"); DELETE FROM list_values;--"
KEY1="K1-secret'\";--"
KEY7="K7-secret\\..\\path"
TYPED_KEY="typed-secret'; DROP TABLE list_values;--"
SECRETS=("$PASSWORD1" "$PASSWORD2" "$KEY1" "$KEY7" "$TYPED_KEY" "other-pass" "other-key")

mode_of() { stat -c %a "$1"; }

# Answers the message box with this caption once it is open (its default button).
answer_box() { dismiss_box "$(wait_window "$1")" "$1"; }

# Types into the password dialog once it has come up under this caption, and presses Enter.
type_password() {
    local dialog
    dialog=$(wait_window "$1" 20)
    focus_window "$dialog"
    xdotool type --delay 30 "$2"
    press_enter "$dialog"
}

# Starts the program, takes the list the picker offers first and opens it with the password.
open_list() {
    start_app
    press_enter "$(wait_window "Выбор списка сеансовых ключей" 20)"
    type_password "Проверка доступа" "$1"
    pad=$(wait_keypad)
}

# Closes the key pad with "Выход" and keeps what the program wrote to its output. The menu
# opens with nothing highlighted: Up goes to the last item.
close_list() {
    menu_choose "$pad" 0 Up
    expect_clean_exit 15 "closing"
    cat "$APP_LOG" >>"$SESSION_LOG"
}

other_rows() {
    sqlite3 "$STORE_FILE" "SELECT hex(list_values.name), hex(data) FROM list_values
        JOIN lists ON lists.id = list_values.list_id WHERE lists.name = CAST('Other' AS BLOB)
        ORDER BY 1"
}

start_x

# --- a store whose folder and file were made with wide rights -----------------------------------
"$SEED" "$STORE_FILE" "$LIST" "$PASSWORD1" "1=$KEY1" "7=$KEY7" || fail "could not seed the store"
"$SEED" "$STORE_FILE" "Other" "other-pass" "1=other-key" || fail "could not seed the store"
chmod 0777 "$STORE_FOLDER"
chmod 0666 "$STORE_FILE"
other_before=$(other_rows)
[[ -n "$other_before" ]] || fail "the other list is not in the store"

# --- the session --------------------------------------------------------------------------------
open_list "$PASSWORD1"
[[ $(mode_of "$STORE_FOLDER") == 700 ]] || fail "the store folder is $(mode_of "$STORE_FOLDER")"
[[ $(mode_of "$STORE_FILE") == 600 ]] || fail "the store file is $(mode_of "$STORE_FILE")"

click_at "$pad" "${BUTTON1[@]}" # masked, onto the clipboard
wait_clipboard "$KEY1"
click_at "$pad" "${BUTTON7[@]}"
wait_clipboard "$KEY7"
menu_choose "$pad" 4 # "Скрыть данные": masking off
click_at "$pad" "${BUTTON1[@]}"
wait_clipboard "$KEY1"
screenshot secrecy-plain "$pad"
menu_choose "$pad" 4 # masking on again

menu_choose "$pad" 6 # "Режим редактирования"
answer_box "Звельта" # "Сначала ввести значение сеансового ключа, ..."
type_into "$pad" "$TYPED_KEY"
click_at "$pad" "${BUTTON3[@]}"
answer_box "Звельта" # "Изменить значение 3-го ключа?", Да
menu_choose "$pad" 6 # "Режим редактирования" again (as many Downs with "Вид окна" disabled): off

menu_choose "$pad" 5 # "Сменить пароль"
type_password "Ввод действующего пароля" "$PASSWORD1"
answer_box "Установка пароля" # "Действующий пароль принят."
type_password "Ввод нового пароля" "$PASSWORD2"
type_password "Подтверждение пароля" "$PASSWORD2"
answer_box "Проверка доступа" # "Пароль успешно установлен"
close_list

# The next start opens the list with the new password; every key is there as it was typed.
open_list "$PASSWORD2"
click_at "$pad" "${BUTTON3[@]}"
wait_clipboard "$TYPED_KEY"
click_at "$pad" "${BUTTON7[@]}"
wait_clipboard "$KEY7"
click_at "$pad" "${BUTTON1[@]}"
wait_clipboard "$KEY1"
close_list
[[ $(mode_of "$STORE_FOLDER") == 700 ]] || fail "the store folder is $(mode_of "$STORE_FOLDER")"
[[ $(mode_of "$STORE_FILE") == 600 ]] || fail "the store file is $(mode_of "$STORE_FILE")"

[[ "$(other_rows)" == "$other_before" ]] || fail "the other list changed"
[[ $(sqlite3 "$STORE_FILE" "SELECT count(*) FROM lists") == 2 ]] ||
    fail "lists in the store: $(sqlite3 "$STORE_FILE" "SELECT hex(name) FROM lists")"

# --- nothing secret anywhere but enciphered in the store ---------------------------------------
[[ -s "$SESSION_LOG" ]] || fail "the program wrote no debug output; the check would see nothing"
for secret in "${SECRETS[@]}"; do
    if grep -qF -- "$secret" "$SESSION_LOG"; then
        fail "a secret reached the program's output: $secret"
    fi
    found=$(grep -rlF -D skip --exclude=session.log --exclude=app.log -- "$secret" "$E2E_ROOT" || true)
    [[ -z "$found" ]] || fail "a secret is written in clear to: $found"
done

# --- a copy of the store gives nothing without the password; with it, an independent reader
# (PyNaCl, from the stored format alone) finds the keys the program showed ----------------------
READER=(/usr/bin/python3 "$(dirname "$0")/independent_reader.py")
COPY=$E2E_ROOT/copied.sqlite3
cp "$STORE_FILE" "$COPY"
read_list() { "${READER[@]}" "$@" || fail "the independent reader failed ($?) on: ${*:2}"; }
keys=$(read_list "$COPY" "$LIST" "$PASSWORD2" | grep -v '=$' | sort -n)
expected=$(printf '%s\n' "1=$KEY1" "3=$TYPED_KEY" "7=$KEY7")
[[ "$keys" == "$expected" ]] || fail "the independent reader read: $keys"
status=0
"${READER[@]}" "$COPY" "$LIST" "$PASSWORD1" >/dev/null 2>&1 || status=$?
[[ $status == 3 ]] || fail "the old password opened the copy (reader status $status)"
# Neither the password nor a key is in the copy's bytes, plain or as the value cipher leaves it.
copy_hex=$(od -An -v -tx1 "$COPY" | tr -d ' \n')
while read -r form; do
    [[ "$copy_hex" != *"$form"* ]] || fail "the copy holds a secret's bytes: $form"
done < <(read_list --forms "$COPY" "$LIST" "$PASSWORD2")
[[ $(sqlite3 "$STORE_FILE" "PRAGMA user_version") == 3 ]] || fail "the store is not version 3"

# --- a list of 3.02 (not sealed, store version 1) opens as before and is sealed at its opening --
PLAIN_STORE=$E2E_ROOT/plain
(
    export XDG_DATA_HOME=$PLAIN_STORE
    PLAIN_FILE=$PLAIN_STORE/orvandeks/store.sqlite3
    "$SEED" --plain "$PLAIN_FILE" "Old" "old-pass" "2=old-key-2" || fail "could not seed 3.02"
    [[ $(sqlite3 "$PLAIN_FILE" "PRAGMA user_version") == 1 ]] || fail "the seeded store is not 3.02's"
    open_list "old-pass"
    click_at "$pad" 128 24 # key 2
    wait_clipboard "old-key-2"
    close_list
    [[ $(sqlite3 "$PLAIN_FILE" "PRAGMA user_version") == 3 ]] || fail "the store was not raised"
    [[ "$(read_list "$PLAIN_FILE" "Old" "old-pass" | grep '^2=')" == "2=old-key-2" ]] ||
        fail "the sealed list does not hold its key"
) || fail "the list of 3.02 was not opened and sealed"

# --- a store made under a permissive umask, for a hostile name typed into the picker ------------
NEW_LIST="../new\\list\"; DROP TABLE lists;--"
rm -rf "$XDG_DATA_HOME"
(
    umask 000
    start_app
    name_new_list "$NEW_LIST" # the drop-down opens on the only item, "Новый список"
    answer_box "Проверка доступа" # no password assigned yet
    dialog=$(wait_window "Ввод нового пароля" 20)
    click_at "$dialog" 188 68 # "Отмена" ends the program
    wait_app_exit 10
    [[ "$status" == 0 ]] || fail "\"Отмена\" ended with status $status"
)
names=$(sqlite3 "$STORE_FILE" "SELECT hex(name) FROM lists")
[[ "$names" == "$(printf %s "$NEW_LIST" | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)" ]] ||
    fail "the typed name was stored as $names"
[[ $(mode_of "$XDG_DATA_HOME") == 700 ]] || fail "the data folder was made $(mode_of "$XDG_DATA_HOME")"
[[ $(mode_of "$STORE_FOLDER") == 700 ]] || fail "the store folder was made $(mode_of "$STORE_FOLDER")"
[[ $(mode_of "$STORE_FILE") == 600 ]] || fail "the store file was made $(mode_of "$STORE_FILE")"

echo "secrecy: ok"
