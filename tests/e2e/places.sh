#!/usr/bin/env bash
# Qt's idea of the key pad's place against the X server's, start after start, bare and under a
# window manager (ZVELTA_E2E_WM): the key field's context menu opens where Qt believes the pointer
# is, which is at the pointer only when Qt knows where the key pad is. Under a window manager the
# pad is framed and placed after it is mapped, so that start runs many times.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PASSWORD="Secret-7"
"$SEED" "$STORE_FILE" "Desk keys" "$PASSWORD" 1=first || fail "could not seed the store"

starts=3
under_wm && starts=50
step "the key pad's place over $starts starts"
for ((run = 1; run <= starts; run++)); do
    start_and_open "$PASSWORD"
    click_at "$pad" 300 90 3 # on the key field
    wait_menu "the key field's context menu"
    menu=$(open_menu)
    expected="$(($(window_x "$pad") + 300)),$(($(window_y "$pad") + 90))"
    actual=$(window_place "$menu")
    [[ "$actual" == "$expected" ]] ||
        fail "start $run: the menu opened at $actual, not at the pointer ($expected): Qt places the key pad elsewhere than the X server has it"
    xdotool key Escape
    wait_until "the key field's context menu to close on Escape" 1 menu_closed
    kill "$APP_PID"
    wait_app_exit 10
done

echo "places: ok"
