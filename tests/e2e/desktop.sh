#!/usr/bin/env bash
# The key pad among other windows, bare and under a window manager (ZVELTA_E2E_WM): every dialog
# and box of the program is transient for the key pad and above it, a minimised modal window
# comes back, the actions the window manager allows, dragging by exactly the mouse's way with any
# button, the popup menu on the right button's release, a key stored and revealed and the About
# window reached with the keyboard alone.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

LIST="Desk keys"
PASSWORD="Secret-7"

# Keys typed as a user types them, to the focused window (key_to's events sent to a window carry
# their modifiers in a way Qt's shortcuts do not always take).
real_keys() {
    focus_window "$1"
    xdotool key "$2"
}

# Waits until the window is back in the normal (not iconic) state after a minimise.
wait_normal() { wait_until "$2 to come back to the normal state after a minimise" 1 window_normal "$1"; }
window_normal() {
    seen=$(xprop -id "$1" WM_STATE 2>/dev/null | grep 'window state' || true)
    [[ "$seen" == *'window state: Normal'* ]]
}

# The password dialog with this caption, checked above the key pad; when under a window manager
# it is minimised there once and must come back. Prints its id.
password_dialog() {
    local caption=$1 shot=$2 id
    id=$(wait_window "$caption")
    check_owned "$id" "$pad" "\"$caption\""
    screenshot "$shot" root
    if under_wm; then
        xdotool windowminimize "$id"
        wait_normal "$id" "\"$caption\""
        xdotool search --onlyvisible --name "^${caption}\$" | grep -qx "$id" ||
            fail "\"$caption\" is not visible again after a minimise"
        check_owned "$id" "$pad" "\"$caption\" after a minimise"
    fi
    echo "$id"
}

# The next box with this caption, checked above the key pad, answered with Enter.
owned_box() {
    local box
    box=$(wait_box "$1")
    check_owned "$box" "$pad" "the box \"$1\""
    dismiss_box "$box" "$1"
}

# Opens the popup menu from the keyboard and chooses an item with the given keys.
keyboard_menu() {
    local open=$1 menu
    shift
    real_keys "$pad" "$open"
    wait_menu "$open"
    menu=$(open_menu)
    for key in "$@"; do
        xdotool key "$key"
    done
    xdotool key Return
    wait_closed "$menu" "the menu opened with $open"
}

# --- First start: the new list's password dialogs open above the key pad ------------------------
step "password assignment above the key pad"
start_app
name_new_list "$LIST"
press_enter "$(wait_box "Проверка доступа")" # no password assigned yet
pad=$(wait_keypad)
new=$(password_dialog "Ввод нового пароля" desktop-new-password)
type_text "$new" "$PASSWORD"
press_enter "$new"
confirm=$(password_dialog "Подтверждение пароля" desktop-confirm-password)
type_text "$confirm" "$PASSWORD"
press_enter "$confirm"
owned_box "Проверка доступа" # "Пароль успешно установлен"

# --- What the window manager allows ------------------------------------------------------------
if under_wm; then
    step "allowed actions"
    actions=$(xprop -id "$pad" _NET_WM_ALLOWED_ACTIONS)
    echo "key pad: $actions" >&2
    [[ "$actions" != *RESIZE* && "$actions" != *MAXIMIZE* ]] ||
        fail "the fixed-size key pad can be resized: $actions"
fi

# --- Dragging -------------------------------------------------------------------------------------
step "dragging"
left=$(window_x "$pad")
top=$(window_y "$pad")
xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.1 mousedown 1 sleep 0.1 \
    mousemove_relative -- -100 0 sleep 0.3 mouseup 1
wait_place "$pad" "$((left - 100)),$top" "the key pad dragged by 100 px from $left,$top"
# The right button drags too, and a drag opens no menu.
xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.1 mousedown 3 sleep 0.1 \
    mousemove_relative -- 0 -100 sleep 0.3 mouseup 3
wait_place "$pad" "$((left - 100)),$((top - 100))" "the key pad dragged with the right button"
[[ -z "$(open_menu)" ]] || fail "a right-button drag opened a menu"
# Pressed and let go where it was: the menu opens on the release.
xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.1 mousedown 3 sleep 0.3
[[ -z "$(open_menu)" ]] || fail "the popup menu opened on the right button's press"
xdotool mouseup 3
wait_menu "a right click"
xdotool key Escape
wait_until "the menu to close on Escape" 1 menu_closed

# --- The keyboard alone: a key stored in edit mode and revealed with Ctrl+4 -------------------
step "a key stored and revealed from the keyboard"
# Список ключей, Диапазон, Вид окна, Скрыть данные, Сменить пароль, Режим редактирования
keyboard_menu shift+F10 Down Down Down Down Down Down
owned_box "Звельта" # "Сначала ввести…": edit mode explained
type_text "$pad" "kbd-key-4"
real_keys "$pad" ctrl+4
owned_box "Звельта" # "Изменить значение 4-го ключа?", Да
# Out of edit mode with as many Downs: "Вид окна" is greyed out there, and the keyboard stops on
# it all the same. The Menu key opens the key pad's menu off the key field (on it, the field's
# own menu: handling.sh).
real_keys "$pad" Tab # to the check box
keyboard_menu Menu Down Down Down Down Down Down
echo -n "before" | xclip -selection clipboard
real_keys "$pad" ctrl+4
wait_clipboard "kbd-key-4"

# --- About from the keyboard: the popup menu's "О программе", the second item from the end ------
step "About from the keyboard"
keyboard_menu shift+F10 Up Up # the key revealed put the focus back on the key field
about=$(wait_sized "^Звельта\$" 515x314 "the About window")
check_owned "$about" "$pad" "the About window"
screenshot desktop-about root
press_enter "$about" # "OK" has the focus
wait_until "Enter to close the About window" 2 window_gone "Звельта"

# --- Password change: "Сменить пароль" from the keyboard ------------------------------------------
step "password change above the key pad"
keyboard_menu shift+F10 Down Down Down Down Down
current=$(password_dialog "Ввод действующего пароля" desktop-current-password)
type_text "$current" "$PASSWORD"
press_enter "$current"
owned_box "Установка пароля" # "Действующий пароль принят."
new=$(password_dialog "Ввод нового пароля" desktop-change-new)
type_text "$new" "$PASSWORD-2"
press_enter "$new"
confirm=$(wait_window "Подтверждение пароля")
check_owned "$confirm" "$pad" "\"Подтверждение пароля\""
type_text "$confirm" "$PASSWORD-2"
press_enter "$confirm"
owned_box "Проверка доступа" # "Пароль успешно установлен"
keyboard_menu shift+F10 Up # Выход
expect_clean_exit 15 "\"Выход\""

echo "desktop: ok"
