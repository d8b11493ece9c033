#!/usr/bin/env bash
# What a screen reader reads of the real binary, through AT-SPI on a private session bus: after
# a key was revealed, the list view shown with a key chosen in it and left again, and the
# password changed through the program-wide password dialog, no key and no password is in any
# name, description or text of the program's accessible objects, and the hidden password
# dialog's field holds nothing.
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

type_password() {
    local dialog
    dialog=$(wait_sized "^$1\$" 296x90 "the password dialog '$1'")
    sleep 0.2
    focus_window "$dialog"
    xdotool type --delay 30 "$2"
    press_enter "$dialog"
}
answer_box() { dismiss_box "$(wait_window "$1")" "$1"; }

# Everything AT-SPI gives of the program, one object a line.
dump() {
    local out
    for ((i = 0; i < 50; i++)); do
        out=$(/usr/bin/python3 "$(dirname "$0")/atspi_dump.py" "$APP_PID" 2>&1) && break
        sleep 0.2
    done
    [[ -n "$out" ]] || fail "AT-SPI gave nothing of the program"
    echo "$out"
}

start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей")"
type_password "Проверка доступа" "$PASSWORD"
pad=$(wait_keypad)
click_at "$pad" 48 24 # key 1, revealed masked
wait_clipboard first-key

# The list view, an entry chosen, then back to the buttons.
menu_choose "$pad" 3 Right Down # Вид окна > Список
sleep 0.3
click_at "$pad" 208 41 # the drop-down: "01 - first-key", "07 - KEY-777", "08 - ключ-восемь"
sleep 0.3
xdotool key Down Down Return
for ((i = 0; i < 40; i++)); do
    chosen=$(clipboard)
    [[ "$chosen" == KEY-777 || "$chosen" == ключ-восемь ]] && break
    sleep 0.05
done
[[ "$chosen" == KEY-777 || "$chosen" == ключ-восемь ]] || fail "no entry was chosen: '$chosen'"
# The dump reaches the key pad's controls; the list is named by its caption, not its entry.
listed=$(dump)
grep -q '^push button|Ключ 7, задан|' <<<"$listed" || fail "the dump misses the key buttons: $listed"
grep -q '^combo box|Список ключей|' <<<"$listed" ||
    fail "the shown list is not named by its caption: $(grep '^combo box' <<<"$listed")"
menu_choose "$pad" 3 Right # Вид окна > Кнопки
sleep 0.3
click_at "$pad" 128 56 # key 7 revealed again, masked: the field's text is the mask's
sleep 0.3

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
echo "screenreader: ok"
