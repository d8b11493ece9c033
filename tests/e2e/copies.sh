#!/usr/bin/env bash
# Two running copies of the real binary on one list. Whatever one copy does to the list while
# the other has it open, no key is lost, reverted or enciphered under a password that is not
# the list's: a copy that waited at its password dialog through the other's password change
# opens the list with the new password and every key intact; a copy behind a password change
# stores nothing and says why; a password change keeps a key the other copy stored meanwhile; a
# list one copy deleted is reported as deleted by the other and never made anew.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

BUTTON1=(48 24)
BUTTON7=(128 56)
BUTTON8=(208 56)

# Starts a copy with its own log; the helpers then act on it (APP_PID) until use_copy.
start_copy() {
    APP_LOG=$E2E_ROOT/app-$1.log
    start_app
    declare -g "PID_$1=$APP_PID"
}
use_copy() {
    local name=PID_$1
    APP_PID=${!name}
    APP_LOG=$E2E_ROOT/app-$1.log
}

# Types into the current copy's password dialog once it shows this caption, and presses Enter.
type_password() {
    local dialog
    dialog=$(wait_own_window "$1")
    focus_window "$dialog"
    xdotool type --delay 30 "$2"
    press_enter "$dialog"
    password_dialog=$dialog
}

window_moved() { [[ "$(window_place "$1")" != "$2" ]]; }

# Answers the current copy's message box with this caption; keeps a screenshot when named.
answer_box() {
    local box
    box=$(wait_own_window "$1")
    [[ -z "${2:-}" ]] || screenshot "copies-$2" "$box"
    dismiss_box "$box" "$1"
}

# Picks "Alpha" in the current copy's picker (the only list) and waits at the password dialog.
pick_alpha() {
    press_enter "$(wait_own_window "Выбор списка сеансовых ключей")"
    wait_own_window "Проверка доступа" >/dev/null
}

# Opens the key pad of the current copy with the password; its id goes to pad_<copy>. The two
# key pads would open at one place: each copy's goes to its own corner.
open_pad() {
    local copy=$1 password=$2 corner=$3 pad
    type_password "Проверка доступа" "$password"
    pad=$(wait_keypad)
    local before
    before=$(window_place "$pad")
    xdotool windowmove "$pad" "$corner" 20
    wait_until "copy $copy's key pad to move to its corner" 1 window_moved "$pad" "$before"
    declare -g "pad_$copy=$pad"
}

change_password() {
    menu_choose "$1" 5 # "Сменить пароль"
    type_password "Ввод действующего пароля" "$2"
    answer_box "Установка пароля" # "Действующий пароль принят."
    type_password "Ввод нового пароля" "$3"
    type_password "Подтверждение пароля" "$3"
    answer_box "Проверка доступа" # "Пароль успешно установлен"
}

store_key() {
    local pad=$1 x=$2 y=$3 text=$4
    menu_choose "$pad" 6 # "Режим редактирования"
    answer_box "Звельта" # "Сначала ввести значение сеансового ключа, ..."
    type_into "$pad" "$text"
    click_at "$pad" "$x" "$y"
    # "Изменить значение N-го ключа?" over a set key: "Нет" is the default, "Да" is chosen.
    answer_yes "$(wait_own_window "Звельта")"
}

close_pad() {
    menu_choose "$1" 0 Up # "Выход", the last item
    expect_clean_exit 15 "closing copy $2"
}

# A fresh store with "Alpha": password first-pw, keys orig-key-01 .. orig-key-40.
seed_alpha() {
    rm -rf "$(dirname "$STORE_FILE")"
    local keys=() n
    for ((n = 1; n <= 40; n++)); do keys+=("$n=orig-key-$(printf %02d "$n")"); done
    "$SEED" "$STORE_FILE" Alpha first-pw "${keys[@]}" || fail "could not seed the store"
}

# A fresh "Alpha", open in copy A (left) and copy B (right); with "b-waits", B stays at its
# password dialog.
open_both() {
    seed_alpha
    start_copy A
    pick_alpha
    open_pad A first-pw 0
    start_copy B
    pick_alpha
    [[ "${1:-}" == b-waits ]] || open_pad B first-pw 600
}

# Fails unless the list opens with password and holds every seeded key but the ones given as
# n=key.
expect_alpha() {
    local password=$1 expected shown n
    shift
    expected=$(for ((n = 1; n <= 40; n++)); do echo "$n=orig-key-$(printf %02d "$n")"; done)
    for changed in "$@"; do
        expected=$(sed "s/^${changed%%=*}=.*/$changed/" <<<"$expected")
    done
    shown=$("$SEED" --show "$STORE_FILE" Alpha "$password") ||
        fail "the list does not open with $password"
    [[ "$shown" == "$expected" ]] ||
        fail "keys under $password differ: $(diff <(echo "$expected") <(echo "$shown") | head -20)"
}

# --- 1. B waits at its password dialog while A changes the password ---------------------------
open_both b-waits
use_copy A
change_password "$pad_A" first-pw second-pw
close_pad "$pad_A" A
use_copy B
open_pad B second-pw 600 # the first attempt is taken: no "Пароль неверен!"
echo -n "before" | xclip -selection clipboard
click_at "$pad_B" "${BUTTON1[@]}"
wait_clipboard "orig-key-01"
change_password "$pad_B" second-pw third-pw
close_pad "$pad_B" B
expect_alpha third-pw
echo "copies: a copy that waited through a password change keeps all 40 keys"

# --- 2. B stores a key after A changed the password ---------------------------------------------
open_both
use_copy A
change_password "$pad_A" first-pw second-pw
use_copy B
store_key "$pad_B" "${BUTTON7[@]}" from-B-7
box=$(wait_own_window "Звельта")
screenshot copies-stale "$box"
dismiss_box "$box"
expect_clean_exit 10 "copy B after the refusal"
use_copy A
close_pad "$pad_A" A
expect_alpha second-pw
echo "copies: a copy behind a password change stores nothing and ends"

# --- 3. A changes the password after B stored a key ---------------------------------------------
open_both
store_key "$pad_B" "${BUTTON8[@]}" from-B-8
use_copy A
change_password "$pad_A" first-pw second-pw
close_pad "$pad_A" A
use_copy B
close_pad "$pad_B" B
expect_alpha second-pw 8=from-B-8
echo "copies: a password change keeps the other copy's key"

delete_list() {
    menu_choose "$1" 7 # "Удалить все данные"
    # "ВНИМАНИЕ!!! Удаляется полностью список ключей [Alpha] ...": "Нет" is the default, "Да" is
    # chosen.
    answer_yes "$(wait_own_window "Звельта")"
    answer_box "Звельта" # "Значения ключей удалены. ..."
    expect_clean_exit 10 "copy $2 after the deletion"
}
list_count() { sqlite3 "$STORE_FILE" "SELECT count(*) FROM lists"; }

# --- 4. B waits at its password dialog while A deletes the list ----------------------------------
open_both b-waits
use_copy A
delete_list "$pad_A" A
[[ $(list_count) == 0 ]] || fail "the deletion left $(list_count) lists"
use_copy B
type_password "Проверка доступа" first-pw # the right password of a list that is gone
wait_closed "$password_dialog" "the password dialog" # the box has its caption too
answer_box "Проверка доступа" deleted-waiting
expect_clean_exit 10 "copy B told the list was deleted"
[[ $(list_count) == 0 ]] || fail "copy B made the deleted list anew"
echo "copies: a copy waiting at its password dialog is told the list was deleted, and makes none"

# --- 5. A deletes the list under B's open key pad; B stores a key, or just closes -----------------
open_both
use_copy A
delete_list "$pad_A" A
use_copy B
store_key "$pad_B" "${BUTTON7[@]}" from-B-7
answer_box "Звельта" deleted-store # "Список ключей "Alpha" удалён ...", then the end
expect_clean_exit 10 "copy B after the refusal"
[[ $(list_count) == 0 ]] || fail "copy B's key made the deleted list anew"
open_both
use_copy A
delete_list "$pad_A" A
use_copy B
close_pad "$pad_B" B
[[ $(list_count) == 0 ]] || fail "copy B's close made the deleted list anew"
echo "copies: a list deleted under an open copy stays deleted"
echo "copies: ok"
