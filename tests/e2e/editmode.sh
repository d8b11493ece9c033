#!/usr/bin/env bash
# Edit mode, list view and deletion in the real binary: a key typed in edit mode is stored,
# comes back after a restart, is chosen in the list view and lands on the clipboard; then the
# list is deleted and the program ends, leaving the other list alone.
source "$(dirname "$0")/lib.sh"
[[ -n "$SEED" ]] || fail "the seeding tool is needed (second argument or SEED)"
start_x

# Key pad geometry (client area) and places on it.
BUTTON7=(128 56)
COMBO=(208 41)

# Lists sort by name: the picker preselects "Альфа".
"$SEED" "$STORE_FILE" "Альфа" "alpha-pass" "1=first" || fail "seeding failed"
"$SEED" "$STORE_FILE" "Бета" "beta-pass" "1=other" || fail "seeding failed"

# Starts the program and opens "Альфа" with its password; the key pad's id goes to pad.
open_alpha() {
    start_app
    local picker password
    picker=$(wait_window "Выбор списка сеансовых ключей")
    click_at "$picker" 140 70 # "ОК"
    password=$(wait_window "Проверка доступа")
    type_into "$password" "alpha-pass"
    press_enter "$password"
    pad=$(wait_keypad)
}

# Answers the next message box of the program, keeping a screenshot of it.
answer_box() {
    local box
    box=$(wait_window "Звельта")
    screenshot "editmode-$1" "$box"
    dismiss_box "$box"
}

list_names() { sqlite3 "$STORE_FILE" "SELECT hex(name) FROM lists ORDER BY id"; }
cp1251_hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251 | xxd -p -u; }

# --- Store key 7 in edit mode -----------------------------------------------------------------
open_alpha
# Buttons view, all items enabled: Список ключей, Диапазон, Вид окна, Скрыть данные,
# Сменить пароль, Режим редактирования, Удалить все данные, О программе, Выход.
menu_choose "$pad" 6 # Режим редактирования
answer_box "enter-first"
type_into "$pad" "typed-key-7"
click_at "$pad" "${BUTTON7[@]}"
answer_box "store-question" # "Изменить значение 7-го ключа?", Да
screenshot editmode-stored "$pad"
menu_choose "$pad" 0 Up # Выход, the last item
expect_clean_exit 15 "closing"

# --- Restart, reveal key 7 from the list view onto the clipboard ------------------------------
echo -n "before" | xclip -selection clipboard
open_alpha
menu_choose "$pad" 3 Right Down # Вид окна > Список
wait_still "$pad" "the key pad in the list view"
screenshot editmode-listview "$pad"
shown=$(app_windows)
click_at "$pad" "${COMBO[@]}" # opens the drop-down with "01 - first", "07 - typed-key-7"
wait_new_window "the list view's drop-down" $shown >/dev/null
xdotool key Down Down Return
wait_clipboard "typed-key-7"
wait_still "$pad" "the key pad showing key 7"
screenshot editmode-revealed "$pad"

# --- Delete the list ----------------------------------------------------------------------------
menu_choose "$pad" 3 Right # list view: Вид окна > Кнопки switches back
menu_choose "$pad" 7 # Удалить все данные
# Enter alone answers "Нет": the list stays, and the key pad with it.
box=$(wait_window "Звельта")
screenshot editmode-delete-question "$box"
dismiss_box "$box"
sleep 0.3
app_running || fail "Enter on the deletion question ended the program"
[[ "$(list_names)" == "$(cp1251_hex "Альфа")"$'\n'"$(cp1251_hex "Бета")" ]] ||
    fail "Enter on the deletion question deleted a list: $(list_names)"
menu_choose "$pad" 7 # Удалить все данные, answered "Да"
answer_yes "$(wait_window "Звельта")"
answer_box "deleted"
expect_clean_exit 10 "deletion"
names=$(list_names)
[[ "$names" == "$(cp1251_hex "Бета")" ]] || fail "lists after deletion: $names"
# The other list's record, and not a value left of the deleted one.
values=$(sqlite3 "$STORE_FILE" "SELECT count(*) FROM list_values")
[[ "$values" == 1 ]] || fail "$values values left, not the other list's one"
echo "editmode: ok"
