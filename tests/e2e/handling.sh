#!/usr/bin/env bash
# What a user's hands do to the real binary, each as a table of cases: Enter on each focused
# button of the password dialog, under each of its captions; a list without a password whose
# only key is on a later page; quick drags in both directions; Enter on the questions whose "Да"
# would destroy stored data; the Menu key on the key field; and a lock waited out in the lock
# notice with the idle limit running ten times as fast.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PASSWORD="Secret-7"
BUTTON7=(128 56)

# SQL of one stored value of a list, by list name and value name (any letter case).
value_of() {
    local name_hex
    name_hex=$(printf %s "$1" | iconv -f UTF-8 -t CP1251 | od -An -v -tx1 | tr -d ' \n')
    echo "SELECT data FROM list_values JOIN lists ON lists.id = list_values.list_id
          WHERE lower(hex(lists.name)) = '$name_hex' AND lower(list_values.name) = '$2'"
}
stored_count() { sqlite3 "$STORE_FILE" "SELECT count(*) FROM ($(value_of "$1" "$2"))"; }

# Starts the program on the first list of the picker ("Work", first by name) and waits for the password dialog.
open_to_password() {
    start_app
    press_enter "$(wait_window "Выбор списка сеансовых ключей")"
    dialog=$(wait_sized '^Проверка доступа$' 296x90 "the password dialog")
}

# Starts the program on "Work" and opens it; the key pad's id goes to pad.
open_work() {
    open_to_password
    type_text "$dialog" "$PASSWORD"
    press_enter "$dialog"
    pad=$(wait_keypad)
}

# --- Enter on each focused control of the password dialog at start-up ---------------------------
# Tab from the field reaches "OK", then "Отмена". Enter on "Отмена" ends the run as its click
# does: not an attempt, no lock stamp.
step "Enter on the password dialog's buttons"
"$SEED" "$STORE_FILE" "Work" "$PASSWORD" "7=seven" "25=twenty-five" || fail "could not seed"
while read -r tabs focus ends; do
    open_to_password
    type_text "$dialog" "typo"
    for ((t = 0; t < tabs; t++)); do xdotool key Tab; done
    press_enter "$dialog"
    if [[ "$ends" == yes ]]; then
        wait_app_exit 10
        [[ "$status" == 0 ]] || fail "Enter on $focus ended the program with status $status"
        [[ "$(stored_count Work key1)" == 0 ]] || fail "Enter on $focus left a lock stamp"
    else
        box=$(wait_box "Проверка доступа")
        screenshot "handling-enter-$focus" "$box"
        kill "$APP_PID"
        wait_app_exit 10
    fi
done <<'EOF'
0 field no
1 OK no
2 Отмена yes
EOF

# The same under "Ввод нового пароля" and "Подтверждение пароля": "Отмена" ends the run and no
# password is set.
step "Enter on Отмена while a first password is assigned"
for caption in "Ввод нового пароля" "Подтверждение пароля"; do
    start_app
    name_new_list "Yfresh"
    dismiss_box "$(wait_box "Проверка доступа")" "Проверка доступа" # no password yet
    dialog=$(wait_window "Ввод нового пароля")
    if [[ "$caption" == "Подтверждение пароля" ]]; then
        type_text "$dialog" "abc"
        press_enter "$dialog"
        dialog=$(wait_window "Подтверждение пароля")
    fi
    type_text "$dialog" "abc"
    xdotool key Tab Tab
    press_enter "$dialog"
    wait_app_exit 10
    [[ "$status" == 0 ]] || fail "Enter on Отмена in \"$caption\" ended with status $status"
    [[ "$(stored_count Yfresh record)" == 0 ]] || fail "Enter on Отмена in \"$caption\" set a password"
done

# --- A list without a password whose only key is key 25 --------------------------------------
# The warning of a list without a password, not the one of a damaged list; the first password
# is assigned, and key 25 is enciphered and sealed under it. A list without a password has no
# seal: it is seeded in the unsealed form and its password taken away.
step "a list whose only key is key 25"
"$SEED" --plain "$STORE_FILE" "Xlater" "x" "25=k25" || fail "could not seed"
k25_hex=$(printf k25 | od -An -v -tx1 | tr -d ' \n')
later="(SELECT id FROM lists WHERE name = CAST('Xlater' AS BLOB))"
sqlite3 "$STORE_FILE" "UPDATE list_values SET data = X'$k25_hex' WHERE list_id = $later AND name = 'K25';
    DELETE FROM list_values WHERE list_id = $later AND name = 'PASS';" ||
    fail "could not take the password away"
start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
focus_window "$picker"
xdotool key Down # Work, Xlater, Yfresh: "Xlater" is the second
press_enter "$picker"
box=$(wait_box "Проверка доступа")
screenshot handling-key25-warning "$box"
dismiss_box "$box" "Проверка доступа"
set_first_password "new-pass"
pad=$(wait_keypad)
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing the key-25 list"
shown=$("$SEED" --show "$STORE_FILE" "Xlater" "new-pass") || fail "the new password does not open the list"
grep -qx "25=k25" <<<"$shown" || fail "key 25 after the first password: $(grep '^25=' <<<"$shown")"

# --- Quick drags: ten 10-pixel motions at once, each way ------------------------------------
# The key pad ends exactly as far from its place at the press as the pointer moved.
step "quick drags"
open_work
while read -r dx dy; do
    for run in 1 2 3; do
        start_x_pos=$(window_x "$pad")
        start_y_pos=$(xdotool getwindowgeometry --shell "$pad" | sed -n 's/^Y=//p')
        xdotool mousemove --window "$pad" "${PAD_SURFACE[@]}" sleep 0.2 mousedown 1
        motions=()
        for ((m = 0; m < 10; m++)); do motions+=(mousemove_relative -- "$dx" "$dy"); done
        xdotool "${motions[@]}" sleep 0.5 mouseup 1
        wait_place "$pad" "$((start_x_pos + 10 * dx)),$((start_y_pos + 10 * dy))" \
            "the key pad after a quick drag by $((10 * dx)),$((10 * dy)) (run $run) from $start_x_pos,$start_y_pos"
    done
done <<'EOF'
10 0
-10 0
0 10
0 -10
EOF

# --- The Menu key on the key field opens its own menu: "Копировать в буфер обмена" -------------
step "the Menu key on the key field"
click_at "$pad" "${BUTTON7[@]}"
wait_clipboard "seven"
echo -n "before" | xclip -selection clipboard
wait_clipboard "before"
shown=$(app_windows)
focus_window "$pad"
xdotool key --window "$pad" Menu
field_menu=$(wait_new_window "the key field's own menu" $shown)
wait_still "$field_menu" "the key field's own menu"
screenshot handling-menu-key root
xdotool key Down Return # "Копировать в буфер обмена", its one item
wait_clipboard "seven"

# --- Enter on a question whose "Да" would destroy a key: "Нет" -----------------------------
# Edit mode over set key 7 with an empty field: Enter keeps the key.
step "Enter on the edit-mode question over a set key"
# Список ключей, Диапазон, Вид окна, Скрыть данные, Сменить пароль, Режим редактирования
menu_choose "$pad" 6
dismiss_box "$(wait_box "Звельта")" # "Сначала ввести значение сеансового ключа, ..."
while read -r typed; do
    focus_window "$pad"
    xdotool key --window "$pad" ctrl+a BackSpace
    [[ "$typed" == "-" ]] || type_text "$pad" "$typed"
    click_at "$pad" "${BUTTON7[@]}"
    box=$(wait_box "Звельта")
    screenshot "handling-overwrite-${typed}" "$box"
    dismiss_box "$box"
done <<'EOF'
-
other
EOF
menu_choose "$pad" 0 Up # Выход
expect_clean_exit 15 "closing after the edit-mode questions"
grep -qx "7=seven" <<<"$("$SEED" --show "$STORE_FILE" Work "$PASSWORD")" ||
    fail "Enter on the edit-mode question changed key 7"

# --- A lock waited out in the lock notice, the idle limit at ten times speed -------------------
# The idle limit, 600 ticks of the key pad's one-second timer, runs from the start, all through a
# lock; the ticks never run ahead of the clock, so it lasts at least 60 s real at ten times speed.
# Once the notice says "Далее" the user has the whole limit again. What the program promises is
# an order of events, checked against a second copy, started once this one shows its picker and
# left in its own picker, whose limit nobody restarts. The lock stamp is written once both wait in
# their pickers (the program reads it when a list is chosen), on this copy's clock, to run out
# halfway through what is left of this copy's first limit. Then: the notice shows the lock run
# out; the other copy's limit ends it; this copy still runs (had the notice not restarted its
# limit, this copy, started first, would have ended first), goes on to the password dialog, and
# ends there with its restarted limit.
if [[ -n "$FAKETIME_LIB" ]]; then
    step "a lock waited out in the lock notice"
    SPEED=10
    PICKER="Выбор списка сеансовых ключей"
    start_app_fast "$SPEED"
    locked=$APP_PID
    locked_picker=$(wait_own_window "$PICKER")
    now_us
    locked_picker_at=$now
    APP_LOG=$E2E_ROOT/app-other.log start_app_fast "$SPEED"
    other=$APP_PID
    wait_own_window "$PICKER" >/dev/null
    APP_PID=$locked

    # What is left of this copy's first limit (at least; it began before its picker showed), and
    # this copy's clock: it started at the process's start and runs SPEED times as fast.
    now_us
    left=$((600 / SPEED - (now - locked_picker_at) / 1000000))
    ((left >= 10)) ||
        fail "only ${left} s left of the idle limit once both copies started: too busy a machine for this speed"
    lock_seconds=$((left / 2 < 15 ? left / 2 : 15))
    read -r uptime _ </proc/uptime
    started_ticks=$(sed 's/.*) //' "/proc/$locked/stat" | awk '{ print $20 }')
    offset=$(date +%z)
    tz=$((10#${offset:1:2} * 3600 + 10#${offset:3:2} * 60))
    [[ ${offset:0:1} == - ]] && tz=$((-tz))
    stamp=$(awk -v now="${EPOCHREALTIME/,/.}" -v up="$uptime" -v ticks="$started_ticks" \
        -v hz="$(getconf CLK_TCK)" -v speed="$SPEED" -v lock="$lock_seconds" -v o="$tz" 'BEGIN {
            started = now - (up - ticks / hz)
            clock = started + (now - started) * speed
            printf "%.10f", (clock + lock * speed + o) / 86400 + 25569
        }')
    stamp_hex=$(printf %s "$stamp" | od -An -v -tx1 | tr -d ' \n')
    sqlite3 "$STORE_FILE" "INSERT INTO list_values(list_id, name, data) VALUES
        ((SELECT id FROM lists WHERE name = CAST('Work' AS BLOB)), 'KEY1', X'$stamp_hex')" ||
        fail "could not store a lock stamp"
    echo "handling: a lock of ${lock_seconds} s, ${left} s left of the first limit" >&2
    press_enter "$locked_picker"
    notice=$(wait_sized '^Звельта$' 376x124 "the lock notice")
    screenshot handling-lock-notice "$notice"
    # The picture at the notice's left: a red no-entry sign while locked, a golden key once the
    # lock ran out (on a busy machine the notice may show up only then).
    no_entry_sign_gone() {
        local red
        window_picture "$notice" 57x51+16+16 "$E2E_ROOT/notice-picture.png" || return 1
        red=$(convert "$E2E_ROOT/notice-picture.png" -fx "r > 0.6 && g < 0.35 && b < 0.35" \
            -format "%[fx:mean]" info:) || return 1
        seen="a no-entry sign's red in $red of the notice's picture"
        awk -v red="$red" 'BEGIN { exit !(red < 0.01) }'
    }
    wait_until --app "the lock notice to show the lock run out" "$lock_seconds" no_entry_sign_gone
    screenshot handling-lock-ran-out "$notice"
    step "a lock waited out: the other copy's idle limit, never restarted, ends it"
    APP_PID=$other
    wait_app_exit $((600 / SPEED))
    [[ "$status" == 0 ]] || fail "the idle limit in the picker ended the other copy with status $status"
    APP_PID=$locked
    app_running || fail "the idle limit ended the run as if the lock notice had not restarted it"
    step "a lock waited out: on to the password dialog, which the restarted limit ends"
    press_enter "$notice" # "Далее"
    wait_sized '^Проверка доступа$' 296x90 "the password dialog after the lock" >/dev/null
    wait_app_exit $((600 / SPEED))
    [[ "$status" == 0 ]] || fail "the restarted idle limit ended the run with status $status"
fi

echo "handling: ok"
