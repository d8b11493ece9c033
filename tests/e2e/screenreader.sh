#!/usr/bin/env bash
# What a screen reader reads of the real binary, through AT-SPI on a private session bus: the
# picker's box, named "Список ключей", tells the chosen list by its text and by the selected item
# of its list; after a key was revealed, the list view shown with a key chosen in it and left
# again, and the password changed through the program-wide password dialog, no key and no
# password is in any name, description or text of the program's accessible objects, and the
# hidden password dialog's field holds nothing. Last, on a bare X server (no window manager to
# activate the key pad), the countdown starts again when the first password's last box closes.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "at-spi2-core is needed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is needed"
start_x

# A session bus of the script's own, with the accessibility bus on it.
export XDG_RUNTIME_DIR=$E2E_ROOT/runtime
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
STARTED_PIDS+=("$(sed -n 2p <<<"$bus")")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_ROOT/atspi.log" 2>&1 &
STARTED_PIDS+=("$!")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset NO_AT_BRIDGE

PASSWORD=Passw0rd
NEW_PASSWORD=Other-pass-9
KEYS=("KEY-777" "ключ-восемь" "first-key")
"$SEED" "$STORE_FILE" "Работа" "$PASSWORD" "1=first-key" "7=KEY-777" "8=ключ-восемь" ||
    fail "could not seed the store"
"$SEED" "$STORE_FILE" "Чужой" "$PASSWORD" "1=other-key" || fail "could not seed the store"

type_password() {
    local dialog
    dialog=$(wait_sized "^$1\$" 296x90 "the password dialog '$1'")
    focus_window "$dialog"
    xdotool type --delay 30 "$2"
    press_enter "$dialog"
}
answer_box() { dismiss_box "$(wait_window "$1")" "$1"; }

# Everything AT-SPI gives of the program, one object a line.
dump() {
    local out=""
    wait_until --app "AT-SPI to give the program's objects" 10 atspi_answers
    echo "$out"
}
atspi_answers() {
    out=$(/usr/bin/python3 "$(dirname "$0")/atspi_dump.py" "$APP_PID" 2>&1) && [[ -n "$out" ]]
}

# Waits until the dump has a line that matches the pattern (grep -E), and prints the dump; fails
# naming what was heard instead.
wait_heard() {
    local pattern=$1 what=$2 heard_out=""
    heard_matches() {
        heard_out=$(/usr/bin/python3 "$(dirname "$0")/atspi_dump.py" "$APP_PID" 2>&1) &&
            { seen=$(grep -E '^(combo box|list item)' <<<"$heard_out" | tr '\n' ' '); true; } &&
            grep -qE -- "$pattern" <<<"$heard_out"
    }
    wait_until --app "$what" 10 heard_matches
    echo "$heard_out"
}

# The picker: the first list chosen, then the next with the arrow key, then back.
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
for chosen in Работа Чужой Работа; do
    case $chosen in
    Чужой) key_to "$picker" Down ;;
    Работа) [[ -z "${heard:-}" ]] || key_to "$picker" Up ;;
    esac
    heard=$(wait_heard "^combo box\|Список ключей\|[^|]*\|$chosen\|"         "the picker's box does not tell '$chosen' as its text")
    grep -qE "^list item\|$chosen\|\|\|.*selected" <<<"$heard" ||
        fail "the item '$chosen' is not selected: $(grep '^list item' <<<"$heard")"
    [[ $(grep -c '^list item|.*selected' <<<"$heard") == 1 ]] ||
        fail "more than one list is selected: $(grep '^list item' <<<"$heard")"
done
press_enter "$picker"
type_password "Проверка доступа" "$PASSWORD"
pad=$(wait_keypad)
click_at "$pad" 48 24 # key 1, revealed masked
wait_clipboard first-key

# The list view, an entry chosen, then back to the buttons.
menu_choose "$pad" 3 Right Down # Вид окна > Список
shown=$(app_windows)
click_at "$pad" 208 41 # the drop-down: "01 - first-key", "07 - KEY-777", "08 - ключ-восемь"
wait_new_window "the list view's drop-down" $shown >/dev/null
xdotool key Down Down Return
entry_chosen() {
    seen="the clipboard holds '$(clipboard)'"
    [[ "$seen" == *"'KEY-777'" || "$seen" == *"'ключ-восемь'" ]]
}
wait_until "an entry of the list view to be chosen" 2 entry_chosen
# The dump reaches the key pad's controls; the list is named by its caption, not its entry.
listed=$(dump)
grep -q '^push button|Ключ 7, задан|' <<<"$listed" || fail "the dump misses the key buttons: $listed"
grep -q '^combo box|Список ключей|' <<<"$listed" ||
    fail "the shown list is not named by its caption: $(grep '^combo box' <<<"$listed")"
# Its chosen entry is a key: no text, no entries.
awk -F'|' '$1 == "combo box" && $4 != ""' <<<"$listed" | grep -q . &&
    fail "the list view's box has a text: $(grep '^combo box' <<<"$listed")"
grep -q '^list item|' <<<"$listed" && fail "the list view's entries are heard"
menu_choose "$pad" 3 Right # Вид окна > Кнопки
echo -n "before" | xclip -selection clipboard
click_at "$pad" 128 56 # key 7 revealed again, masked: the field's text is the mask's
wait_clipboard KEY-777

# The password changed through the program-wide dialog, which stays, hidden.
menu_choose "$pad" 5 # "Сменить пароль"
type_password "Ввод действующего пароля" "$PASSWORD"
answer_box "Установка пароля"
type_password "Ввод нового пароля" "$NEW_PASSWORD"
type_password "Подтверждение пароля" "$NEW_PASSWORD"
answer_box "Проверка доступа"
sleep 0.5

heard=$(dump)
echo "$heard" >"$ARTIFACTS/screenreader-dump.txt"
for secret in "${KEYS[@]}" "$PASSWORD" "$NEW_PASSWORD"; do
    grep -qF -- "$secret" <<<"$heard" && fail "a screen reader reads '$secret': $(grep -F -- "$secret" <<<"$heard")"
done
grep -q '^combo box|Список ключей|' <<<"$heard" || fail "the list is not named by its caption: $(grep '^combo box' <<<"$heard")"
# The password fields: named "пароль", with no text (a masked text would still tell its length).
fields=$(grep '^password text|пароль|' <<<"$heard" || true)
[[ -n "$fields" ]] || echo "note: the hidden password dialog is not in the accessible tree"
while IFS='|' read -r role name description text states; do
    [[ -z "$text" ]] || fail "the hidden password dialog's field holds ${#text} characters"
done <<<"$fields"
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"

# --- A new list's first password on a bare X server: the countdown starts again ---------------
# The seconds the countdown shows, as a screen reader reads it.
countdown() {
    local shown
    shown=$(dump | awk -F'|' '$2 == "До окончания сеанса осталось" { print $3 }' | head -n1)
    [[ "$shown" =~ ^([0-9][0-9]):([0-9][0-9])$ ]] || fail "the countdown reads '$shown'"
    echo $((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
}
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
key_to "$picker" F4
sleep 0.3
xdotool key End Return # "Новый список", the last
sleep 0.3
xdotool type --delay 30 "Neu"
xdotool key Return
dismiss_box "$(wait_box "Проверка доступа")" "Проверка доступа" # no password yet
pad=$(wait_keypad)
type_password "Ввод нового пароля" "$PASSWORD"
type_password "Подтверждение пароля" "$PASSWORD"
box=$(wait_box "Проверка доступа") # "Пароль успешно установлен"
# While the box is open the countdown goes on; it restarts when the box closes.
for ((k = 0; k < 100; k++)); do
    before=$(countdown)
    ((before <= 590)) && break
    sleep 0.25
done
((before <= 590)) || fail "the countdown stood at $before seconds with the box open"
dismiss_box "$box" "Проверка доступа"
for ((k = 0; k < 40; k++)); do
    after=$(countdown)
    ((after != before)) && break
    sleep 0.1
done
echo "screenreader: the countdown read $before s with the box open, $after s after it closed" >&2
((after >= 597)) || fail "the countdown did not start again: $before s, then $after s"
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing"
echo "screenreader: ok"
