#!/usr/bin/env bash
# The key pad of the real binary: a seeded list opened with its password; a press on a key
# button puts the key on the real clipboard, marked secret, while the field shows it masked;
# unticking "Данные  копировать в буфер обмена" stops the copy; an empty slot copies nothing.
# An X client asking for STRING or TEXT gets a key that Latin-1 holds, and a refusal for a
# Cyrillic one, never question marks, whether it asks for one target or for several in a
# MULTIPLE request; the key never reaches the primary selection, a Ctrl+C in
# the unmasked field is marked secret too, and "Выход" leaves the clipboard empty.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
[[ -x "${CLIPBOARD_MANAGER:-}" ]] ||
    fail "CLIPBOARD_MANAGER must name the test's clipboard manager, zvelta_clipboard_manager"
[[ -x "${MULTIPLE_REQUEST:-}" ]] ||
    fail "MULTIPLE_REQUEST must name the test's X client zvelta_multiple_request"
start_x

# A session clipboard manager: a program that still holds the clipboard at its end hands it
# the copy.
"$CLIPBOARD_MANAGER" >"$E2E_ROOT/manager.log" 2>&1 &
wait_until "the clipboard manager to start" 5 grep -qx ready "$E2E_ROOT/manager.log"

PASSWORD=Passw0rd
"$SEED" "$STORE_FILE" "Рабочий список" "$PASSWORD" 1=first "3=ключ-Ж" "4=«§»" "7=seven key" \
    12=twelve \
    || fail "could not seed the store"

# The key field at 248,80, 161 x 25, cut out of a screenshot of the key pad.
field_of() { convert "$ARTIFACTS/$1.png" -crop 161x25+248+80 +repage "$E2E_ROOT/$1-field.png"; }

start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
press_enter "$picker" # the first list is chosen already

password=$(wait_window "Проверка доступа" 20)
type_into "$password" "$PASSWORD"
press_enter "$password"

pad=$(wait_keypad)

# Button 7 on page 1: the seventh key, masked in the field, in clear on the clipboard.
click_at "$pad" 128 56
wait_clipboard "seven key"
targets=$(clipboard_targets)
grep -qx "x-kde-passwordManagerHint" <<<"$targets" || fail "no secret hint among: $targets"
grep -qx "text/html" <<<"$targets" && fail "the copy offers html: $targets"
hint=$(xclip -selection clipboard -o -t x-kde-passwordManagerHint 2>/dev/null || true)
[[ "$hint" == secret ]] || fail "the secret hint reads '$hint'"
wait_still "$pad" "the key pad showing key 7"
screenshot keypad-masked "$pad"
field_of keypad-masked

# The same field unmasked ("Скрыть данные" in the popup menu) must look different: the masked
# picture did not show the key.
menu_choose "$pad" 4 # Список ключей, Диапазон, Вид окна, Скрыть данные
wait_picture_changes "$pad" 161x25+248+80 "$E2E_ROOT/keypad-masked-field.png" \
    "the key field to show key 7 in clear"
wait_still "$pad" "the key pad showing key 7 in clear"
screenshot keypad-plain "$pad"
field_of keypad-plain
difference=$(compare -metric AE "$E2E_ROOT/keypad-masked-field.png" \
    "$E2E_ROOT/keypad-plain-field.png" null: 2>&1 || true)
[[ "$difference" =~ ^[0-9]+$ && "$difference" -gt 50 ]] ||
    fail "the field looks the same masked and plain (difference '$difference')"
[[ "$(clipboard)" == "seven key" ]] || fail "switching the mask changed the clipboard"

# Copy unticked: a press shows key 1 but leaves the clipboard alone.
click_at "$pad" 14 87
window_picture "$pad" 161x25+248+80 "$E2E_ROOT/field-before.png" || fail "no picture of the key field"
click_at "$pad" 48 24
wait_picture_changes "$pad" 161x25+248+80 "$E2E_ROOT/field-before.png" "the key field to show key 1"
[[ "$(clipboard)" == "seven key" ]] || fail "a press copied with the copy box unticked"

# Copy ticked again: an empty slot (button 2) copies nothing.
click_at "$pad" 14 87
click_at "$pad" 128 24
sleep 0.3 # what a copy would take, before looking for one that must not come
[[ "$(clipboard)" == "seven key" ]] || fail "an empty slot changed the clipboard"

# Button 1 copies again; unmasked, the key is selected in the field but not offered as the
# primary selection.
click_at "$pad" 48 24
wait_clipboard "first"
primary=$(xclip -selection primary -o 2>/dev/null || true)
[[ "$primary" != first ]] || fail "the key went to the primary selection"

# The text targets for a Latin key, a Latin-1 one and a Cyrillic one. Expected bytes in hex;
# "refused" when the conversion must fail.
bytes_of() { printf %s "$1" | iconv -f UTF-8 -t "$2" | od -An -v -tx1 | tr -d ' \n'; }
target_bytes() {
    local out
    out=$(xclip -selection clipboard -o -t "$1" 2>/dev/null | od -An -v -tx1 | tr -d ' \n') &&
        [[ -n "$out" ]] && echo "$out" || echo refused
}
while read -r x y key latin1; do
    click_at "$pad" "$x" "$y"
    wait_clipboard "$key"
    targets=$(clipboard_targets)
    grep -qx "x-kde-passwordManagerHint" <<<"$targets" || fail "'$key' is not marked: $targets"
    grep -qx UTF8_STRING <<<"$targets" || fail "'$key' is not offered as UTF8_STRING: $targets"
    for target in UTF8_STRING text/plain; do
        [[ $(target_bytes $target) == "$(bytes_of "$key" UTF-8)" ]] ||
            fail "'$key' as $target: $(target_bytes $target)"
    done
    if [[ $latin1 == yes ]]; then
        expected=$(bytes_of "$key" LATIN1)
        grep -qx STRING <<<"$targets" || fail "'$key' is not offered as STRING: $targets"
    else
        expected=refused
        grep -qxE 'STRING|TEXT' <<<"$targets" && fail "'$key' is offered as STRING: $targets"
    fi
    for target in STRING TEXT; do
        [[ $(target_bytes $target) == "$expected" ]] ||
            fail "'$key' as $target: $(target_bytes $target), not $expected"
    done
    # The same targets asked for in one MULTIPLE request: each pair answered as alone.
    multiple=$("$MULTIPLE_REQUEST" STRING UTF8_STRING TEXT)
    [[ "$multiple" == "$(printf 'STRING %s\nUTF8_STRING %s\nTEXT %s' "$expected" \
        "$(bytes_of "$key" UTF-8)" "$expected")" ]] ||
        fail "'$key' in a MULTIPLE request: $(tr '\n' ' ' <<<"$multiple")"
done <<'KEYS'
48 24 first yes
288 24 «§» yes
208 24 ключ-Ж no
KEYS

# Selected with the mouse in the unmasked field, the key still stays out of the primary
# selection; Ctrl+C there puts it on the clipboard marked secret.
xdotool mousemove --window "$pad" 252 92 mousedown 1 sleep 0.1 \
    mousemove --window "$pad" 400 92 sleep 0.1 mouseup 1
xdotool mousemove --window "$pad" 300 92 click --repeat 2 1
sleep 0.3
primary=$(xclip -selection primary -o 2>/dev/null || true)
[[ -z "$primary" ]] || fail "selecting the key with the mouse put '$primary' in the primary selection"
echo -n "elsewhere" | xclip -selection clipboard
key_to "$pad" ctrl+a
key_to "$pad" ctrl+c
wait_clipboard "ключ-Ж"
grep -qx "x-kde-passwordManagerHint" <<<"$(clipboard_targets)" ||
    fail "Ctrl+C put the key on the clipboard unmarked: $(clipboard_targets)"

# "Выход": the key leaves the clipboard with the program, and the clipboard manager gets none.
menu_choose "$pad" 0 Up
expect_clean_exit 15 "\"Выход\""
[[ -z "$(clipboard)" ]] || fail "the clipboard still holds '$(clipboard)' after the program ended"
! grep '^saved' "$E2E_ROOT/manager.log" || fail "the program handed its copy to the clipboard manager"

echo "keypad: ok"
