#!/usr/bin/env bash
# Store faults met by the real binary. A store file that is no store (not a database, cut short,
# damaged), one that another program keeps locked past the wait, and a folder or a full disk
# where no store can be made are reported at start in a message box, after which the program
# ends with status 1 and the file is as it was, byte for byte (where no store is yet, once a
# list has been named in the picker). A store that cannot be written
# (a read-only file, a folder without write access, a full disk, a lock taken meanwhile) still
# opens and shows its keys; storing a key then shows the error, the program goes on and closes
# normally, and the list opens with all its keys afterwards. A password check or a list's rewrite
# that cannot get the memory its derivation takes (under an address-space limit) is told in a
# message box; the program ends with status 1, and the store is as it was.

# The full disk is a small tmpfs, mounted in a mount namespace of this script's own so that
# nothing stays mounted when it ends.
if [[ -z "${ZVELTA_FAULTS_NS:-}" && $(id -u) == 0 ]] && unshare -m true 2>/dev/null; then
    ZVELTA_FAULTS_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
command -v sqlite3 >/dev/null || fail "the sqlite3 shell is needed to hold the store's lock"

PASSWORD=faults-pass
STORE_FOLDER=$(dirname "$STORE_FILE")
BUTTON1=(48 24)
BUTTON2=(128 24)
BUTTON7=(128 56)
HOLDER_PID=""

# --- making and lifting faults ------------------------------------------------------------------

# Takes write access to a file or folder: the immutable attribute for root (whom file modes do
# not stop), the mode for anyone else. Fails where neither works.
take_write_access() {
    if [[ $(id -u) == 0 ]]; then
        chattr +i "$1" 2>/dev/null
    else
        chmod a-w "$1"
    fi
}
give_write_access() {
    if [[ $(id -u) == 0 ]]; then
        chattr -i "$1" 2>/dev/null || true
    else
        chmod u+w "$1" 2>/dev/null || true
    fi
}

lift_faults() {
    [[ -n "$HOLDER_PID" ]] && release_lock
    for path in "$STORE_FILE" "$STORE_FOLDER" "$XDG_DATA_HOME"; do
        [[ -e "$path" ]] && give_write_access "$path"
    done
    mountpoint -q "$XDG_DATA_HOME" 2>/dev/null && umount "$XDG_DATA_HOME"
    return 0
}
trap 'lift_faults; cleanup' EXIT

# A fresh store holding the list "Work" (keys 1 and 7).
new_store() {
    lift_faults
    rm -rf "$XDG_DATA_HOME"
    mkdir -p "$XDG_DATA_HOME"
    "$SEED" "$STORE_FILE" "Work" "$PASSWORD" 1=first 7=seven || fail "could not seed the store"
}

# --- what the user does and sees ----------------------------------------------------------------

# Prints the id of the program's next message box (caption "Звельта"), waiting for it.
wait_box() { wait_window "Звельта" "${1:-10}"; }

# Starts the program on a store it must refuse: a message box, then the end with status 1.
expect_refused_at_start() {
    local what=$1 box
    start_app
    box=$(wait_box 20)
    screenshot "faults-start-$what" "$box"
    dismiss_box "$box"
    wait_app_exit 10
    [[ "$status" == 1 ]] || fail "$what: the program ended with status $status, not 1"
}

# A first start on a place where no store can be made: the picker comes up (nothing is made for
# it), and naming a list brings the message box, then the end with status 1.
expect_refused_when_named() {
    local what=$1 box
    start_app
    name_new_list Work
    box=$(wait_box 20)
    screenshot "faults-start-$what" "$box"
    dismiss_box "$box"
    wait_app_exit 10
    [[ "$status" == 1 ]] || fail "$what: the program ended with status $status, not 1"
}

# Starts the program and opens "Work" with its password; the key pad's id goes to pad.
open_work() { start_and_open "$PASSWORD"; }

# The list opens with its password and shows keys 1 and 7; key 2 is still empty.
expect_list_whole() {
    local what=$1
    open_work
    click_at "$pad" "${BUTTON7[@]}"
    wait_clipboard "seven"
    click_at "$pad" "${BUTTON1[@]}"
    wait_clipboard "first"
    click_at "$pad" "${BUTTON2[@]}" # an empty slot copies nothing
    sleep 0.3
    [[ "$(clipboard)" == "first" ]] || fail "$what: key 2 holds '$(clipboard)'"
    menu_choose "$pad" 0 Up # Выход, the last item
    expect_clean_exit 15 "$what: closing"
}

# In a session on "Work": storing "new two" as key 2 in edit mode fails with an error box (after
# the store's wait when locked); the program goes on and closes normally.
expect_store_refused() {
    local what=$1 box
    click_at "$pad" "${BUTTON7[@]}" # reading still works
    wait_clipboard "seven"
    menu_choose "$pad" 6 # Режим редактирования
    dismiss_box "$(wait_box)" # "Сначала ввести значение сеансового ключа, ..."
    type_into "$pad" "new two"
    click_at "$pad" "${BUTTON2[@]}"
    dismiss_box "$(wait_box)" # "Изменить значение 2-го ключа?", Да
    box=$(wait_box 15)       # the store's error
    screenshot "faults-$what" "$box"
    dismiss_box "$box"
    sleep 0.3
    app_running || fail "$what: the program ended after the error"
    window_gone "Звельта" || fail "$what: another box followed the error"
    menu_choose "$pad" 0 Up # Выход
    expect_clean_exit 15 "$what: closing"
}

start_x

# --- stores refused at start ------------------------------------------------------------------------
new_store
cp "$STORE_FILE" "$E2E_ROOT/sound"
SIZE=$(stat -c %s "$E2E_ROOT/sound")
((SIZE >= 3 * 4096)) || fail "the seeded store is smaller than expected ($SIZE bytes)"

# Makes the store file one that is no store, from the sound copy.
damage() {
    case $1 in
    not-a-database) printf 'These are my keys: first, seven.\n' >"$STORE_FILE" ;;
    cut-to-100-bytes) head -c 100 "$E2E_ROOT/sound" >"$STORE_FILE" ;;
    cut-to-half) head -c $((SIZE / 2)) "$E2E_ROOT/sound" >"$STORE_FILE" ;;
    page-overwritten)
        cp "$E2E_ROOT/sound" "$STORE_FILE"
        head -c 4096 /dev/zero | tr '\0' Z |
            dd of="$STORE_FILE" bs=4096 seek=2 conv=notrunc status=none
        ;;
    esac
}
for what in not-a-database cut-to-100-bytes cut-to-half page-overwritten; do
    damage "$what"
    cp "$STORE_FILE" "$E2E_ROOT/bad"
    expect_refused_at_start "$what"
    cmp -s "$STORE_FILE" "$E2E_ROOT/bad" || fail "$what: the file was changed"
    [[ $(ls -A "$STORE_FOLDER") == store.sqlite3 ]] ||
        fail "$what: files made: $(ls -A "$STORE_FOLDER")"
done

# Locked by another program for longer than the program waits (5 s): refused as busy, untouched,
# and opened once the other program lets go.
new_store
cp "$STORE_FILE" "$E2E_ROOT/before"
hold_lock "BEGIN EXCLUSIVE"
expect_refused_at_start locked-at-start
release_lock
cmp -s "$STORE_FILE" "$E2E_ROOT/before" || fail "locked-at-start: the file was changed"
expect_list_whole locked-at-start

# No store yet, and its folder takes no new file.
lift_faults
rm -rf "$XDG_DATA_HOME"
mkdir -p "$STORE_FOLDER"
if take_write_access "$STORE_FOLDER"; then
    expect_refused_when_named folder-without-write-access
    [[ -z $(ls -A "$STORE_FOLDER") ]] || fail "a file was made in the folder: $(ls -A "$STORE_FOLDER")"
else
    echo "SKIP: write access cannot be taken away here (folder)"
fi

# --- stores that cannot be written -----------------------------------------------------------------
for what in read-only-file folder-without-write-access; do
    new_store
    cp "$STORE_FILE" "$E2E_ROOT/before"
    target=$STORE_FILE
    [[ $what == folder-without-write-access ]] && target=$STORE_FOLDER
    if ! take_write_access "$target"; then
        echo "SKIP: write access cannot be taken away here ($what)"
        continue
    fi
    open_work
    expect_store_refused "$what"
    give_write_access "$target"
    cmp -s "$STORE_FILE" "$E2E_ROOT/before" || fail "$what: the file was changed"
    expect_list_whole "$what"
done

# Locked by another program while the key pad is open.
new_store
cp "$STORE_FILE" "$E2E_ROOT/before"
open_work
hold_lock "BEGIN EXCLUSIVE"
expect_store_refused locked-in-session
release_lock
cmp -s "$STORE_FILE" "$E2E_ROOT/before" || fail "locked-in-session: the file was changed"
expect_list_whole locked-in-session

# A full disk: the store on a small file system that has run full.
if [[ -n "${ZVELTA_FAULTS_NS:-}" ]]; then
    lift_faults
    rm -rf "$XDG_DATA_HOME"
    mkdir -p "$XDG_DATA_HOME"
    mount -t tmpfs -o size=512k,mode=0700 tmpfs "$XDG_DATA_HOME" || fail "no tmpfs could be mounted"
    fill_disk() {
        dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=4096 status=none 2>/dev/null || true
        [[ $(df --output=avail "$XDG_DATA_HOME" | tail -n1 | tr -d ' ') == 0 ]] ||
            fail "the disk did not fill"
    }
    # No store yet: none can be made, and no file is left behind.
    fill_disk
    expect_refused_when_named new-store-on-full-disk
    [[ ! -e "$STORE_FILE" ]] || fail "a new store on a full disk left a file of $(stat -c %s "$STORE_FILE") bytes"
    rm -rf "$XDG_DATA_HOME/filler" "$STORE_FOLDER"

    "$SEED" "$STORE_FILE" "Work" "$PASSWORD" 1=first 7=seven || fail "could not seed the store"
    fill_disk
    cp "$STORE_FILE" "$E2E_ROOT/before"
    open_work
    expect_store_refused full-disk
    cmp -s "$STORE_FILE" "$E2E_ROOT/before" || fail "full-disk: the file was changed"
    rm "$XDG_DATA_HOME/filler" # room again
    expect_list_whole full-disk
else
    echo "SKIP: no tmpfs can be mounted here (full disk)"
fi

# --- no memory for the derivation ------------------------------------------------------------------
# The program's own size at the password dialog, and 32 MiB more: enough for its windows and a
# message box, not for the 64 MiB a derivation takes. A list of the current form fails at the check,
# one of 3.02 (checked without a derivation) at its rewrite; neither counts an attempt or writes.
new_store
"$SEED" --plain "$STORE_FILE" "Xold" "$PASSWORD" 1=old-first || fail "could not seed the store"
start_app
press_enter "$(wait_window "Выбор списка сеансовых ключей" 20)"
wait_window "Проверка доступа" 20 >/dev/null
size_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$APP_PID/status")
kill "$APP_PID"
wait_app_exit 10
limit=$(((size_kb + 32 * 1024) * 1024))
for list in Work Xold; do
    cp "$STORE_FILE" "$E2E_ROOT/before"
    "$ZVELTA" >"$APP_LOG" 2>&1 &
    APP_PID=$!
    STARTED_PIDS+=("$APP_PID")
    prlimit --pid "$APP_PID" --as="$limit" || fail "no address-space limit could be set"
    picker=$(wait_window "Выбор списка сеансовых ключей" 20)
    focus_window "$picker"
    [[ $list == Xold ]] && xdotool key Down && sleep 0.2
    press_enter "$picker"
    password=$(wait_window "Проверка доступа" 20)
    type_into "$password" "$PASSWORD"
    press_enter "$password"
    box=$(wait_box 60)
    screenshot "faults-no-memory-$list" "$box"
    dismiss_box "$box"
    wait_app_exit 10
    [[ "$status" == 1 ]] || fail "no memory ($list): the program ended with status $status, not 1"
    cmp -s "$STORE_FILE" "$E2E_ROOT/before" || fail "no memory ($list): the file was changed"
done
[[ $(sqlite3 "$STORE_FILE" "SELECT count(*) FROM list_values WHERE name = 'PASS'") == 1 ]] ||
    fail "no memory: the list of 3.02 was rewritten"

echo "faults: ok"
