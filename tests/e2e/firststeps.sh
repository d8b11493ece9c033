#!/usr/bin/env bash
# The README's and the manual page's "First steps", done on the real binary from an empty store
# as a newcomer does them: name a list, set its password, turn on "Режим редактирования", type a
# key, press 1 (and "Да"), turn edit mode off, press 1: the key is on the clipboard.
source "$(dirname "$0")/lib.sh"
start_x

# Latin: xdotool's Cyrillic typing can drop letters on a busy machine.
LIST="First list"
PASSWORD="Secret-7"
KEY="my-first-key"
BUTTON1=(24 24)

start_app
# 1. Name a list: "Новый список" in the box, a name, "ОК".
name_new_list "$LIST"
# 2. Set its password: "ОК" on the warning, the password twice, "ОК" on the confirmation.
press_enter "$(wait_box "Проверка доступа")"
pad=$(wait_keypad)
set_first_password "$PASSWORD"
# 3. Turn on edit mode: the sixth item of the menu, then "ОК" on the note.
menu_choose "$pad" 6 # Режим редактирования
dismiss_box "$(wait_window "Звельта")"
# 4. Type a key. 5. Press a number, answer "Да".
type_into "$pad" "$KEY"
click_at "$pad" "${BUTTON1[@]}"
dismiss_box "$(wait_window "Звельта")" # "Изменить значение 1-го ключа?": Enter is "Да"
# 6. Turn edit mode off: the same item, though "Вид окна" above it is disabled in edit mode.
menu_choose "$pad" 6 # Режим редактирования
# 7. Press the number to copy.
echo -n "before" | xclip -selection clipboard
click_at "$pad" "${BUTTON1[@]}"
wait_clipboard "$KEY"
screenshot firststeps-copied "$pad"
echo "firststeps: the first key is on the clipboard"
menu_choose "$pad" 0 Up # Выход, the last item
expect_clean_exit 15 "Выход"
echo "firststeps: ok"
