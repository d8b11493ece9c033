#!/usr/bin/env bash
# Where the real binary finds its store. Folders above it may be symbolic links (/home ->
# /var/home, XDG_DATA_HOME on another disk): the program starts and keeps the store where the
# links lead. A store folder or file of another user, or a FIFO in the file's place, is refused
# at start with a message box and status 1, and nothing there is changed or left behind; so is a
# store below a folder that another user may write, and a store folder that another user swaps
# under the running program takes no write.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
start_x

PICKER="Выбор списка сеансовых ключей"
NOBODY=65534

# The program starts, shows the picker with "Work" offered first, and "Отмена" ends it.
expect_starts() {
    local what=$1 picker
    start_app
    picker=$(wait_window "$PICKER" 20)
    screenshot "paths-$what" "$picker"
    click_at "$picker" 252 70 # "Отмена"
    expect_clean_exit 10 "$what: Отмена"
}

# The program refuses the store at start: a message box, then status 1. Runs as the user given
# (root when none).
expect_refused() {
    local what=$1 box
    box=$(wait_window "Звельта" 20)
    screenshot "paths-$what" "$box"
    dismiss_box "$box"
    wait_app_exit 10
    [[ "$status" == 1 ]] || fail "$what: the program ended with status $status, not 1"
}

# --- /home a link: HOME below it, no XDG_DATA_HOME --------------------------------------------
mkdir -p "$E2E_ROOT/var/home/user"
ln -s var/home "$E2E_ROOT/home-link"
(
    export HOME=$E2E_ROOT/home-link/user
    unset XDG_DATA_HOME
    "$SEED" "$HOME/.local/share/orvandeks/store.sqlite3" Work work-pass 1=first ||
        fail "could not seed the store"
    expect_starts home-link
)
[[ -f "$E2E_ROOT/var/home/user/.local/share/orvandeks/store.sqlite3" ]] ||
    fail "the store is not where /home leads"

# --- XDG_DATA_HOME a link ----------------------------------------------------------------------
mkdir -p "$E2E_ROOT/disk/data"
rm -rf "$XDG_DATA_HOME"
ln -s "$E2E_ROOT/disk/data" "$XDG_DATA_HOME"
expect_starts xdg-link-first # a first start through the link, cancelled: nothing is made
[[ ! -e "$E2E_ROOT/disk/data/orvandeks" ]] || fail "a cancelled first start made a store folder"
"$SEED" "$STORE_FILE" Work work-pass 1=first || fail "could not seed the store"
[[ -f "$E2E_ROOT/disk/data/orvandeks/store.sqlite3" ]] || fail "no store where XDG_DATA_HOME leads"
[[ $(stat -c %a "$E2E_ROOT/disk/data/orvandeks/store.sqlite3") == 600 ]] ||
    fail "the new store is not 0600"
expect_starts xdg-link

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: handing files to another user needs root"
    echo "paths: ok"
    exit 0
fi
share_binary_with_others

# --- a store folder of another user, open to all, with a store in it ---------------------------
rm -rf "$XDG_DATA_HOME"
mkdir -p "$XDG_DATA_HOME"
STORE_FOLDER=$(dirname "$STORE_FILE")
"$SEED" "$STORE_FILE" Work work-pass 1=first || fail "could not seed the store"
chown -R "$NOBODY:$NOBODY" "$STORE_FOLDER"
chmod 0777 "$STORE_FOLDER"
chmod 0666 "$STORE_FILE"
before=$(sha256sum "$STORE_FILE")
start_app
expect_refused foreign-folder
[[ $(stat -c %a "$STORE_FOLDER") == 777 && $(stat -c %a "$STORE_FILE") == 666 ]] ||
    fail "the other user's modes were changed"
[[ "$(sha256sum "$STORE_FILE")" == "$before" ]] || fail "the other user's store was changed"

# --- the program run as another user, on a folder of root's open to all -------------------------
rm -rf "$XDG_DATA_HOME"
mkdir -p "$STORE_FOLDER"
chmod 0755 "$E2E_ROOT" "$XDG_DATA_HOME"
chmod 0777 "$STORE_FOLDER"
APP_LOG=$E2E_ROOT/app-nobody.log
setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- "$ZVELTA_FOR_OTHERS" >"$APP_LOG" 2>&1 &
APP_PID=$!
STARTED_PIDS+=("$APP_PID")
name_new_list Work # a first start makes its store only once a list is named
expect_refused run-as-other-user
[[ -z "$(ls -A "$STORE_FOLDER")" ]] || fail "files were left in root's folder: $(ls -A "$STORE_FOLDER")"

# --- a FIFO in the store file's place ----------------------------------------------------------
rm -rf "$STORE_FOLDER"
mkdir -m 0700 "$STORE_FOLDER"
mkfifo -m 0600 "$STORE_FILE"
start_app
expect_refused fifo
[[ -p "$STORE_FILE" ]] || fail "the FIFO was replaced"

# --- two users: the program's (nobody) and another uid, who needs no account --------------------
OTHER=65533
as_other() { setpriv --reuid="$OTHER" --regid="$OTHER" --clear-groups -- "$@"; }
start_as_user() {
    APP_LOG=$E2E_ROOT/app-$1.log
    # setpriv itself in the background (not a function, which would run in a subshell), so
    # that APP_PID is the program's.
    setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- \
        env XDG_DATA_HOME="$USER_DATA" "$ZVELTA_FOR_OTHERS" >"$APP_LOG" 2>&1 &
    APP_PID=$!
    STARTED_PIDS+=("$APP_PID")
}
chmod 0755 "$E2E_ROOT"
USER_HOME=$E2E_ROOT/user-home
USER_DATA=$USER_HOME/data
USER_STORE=$USER_DATA/orvandeks/store.sqlite3
seed_user_store() {
    rm -rf "$USER_HOME"
    mkdir -p "$USER_DATA"
    "$SEED" "$USER_STORE" Work work-pass 1=first 7=seventh || fail "could not seed the store"
    chown -R "$NOBODY:$NOBODY" "$USER_HOME"
    chmod 0755 "$USER_HOME" "$USER_DATA"
}

# --- a folder above the store that the other user may write: refused before the picker ---------
for mode in 0777 0775 0757; do
    seed_user_store
    chmod "$mode" "$USER_DATA"
    before=$(sha256sum "$USER_STORE")
    start_as_user "above-$mode"
    expect_refused "folder-above-$mode"
    window_gone "$PICKER" || fail "the picker opened over a store the other user may swap"
    [[ "$(sha256sum "$USER_STORE")" == "$before" ]] || fail "the store changed ($mode above)"
    [[ $(stat -c %a "$USER_DATA") == "${mode#0}" ]] || fail "the folder above was changed"
done
# With the sticky bit the other user cannot take the user's folder away: the program starts.
seed_user_store
chmod 1777 "$USER_DATA"
start_as_user above-sticky
picker=$(wait_window "$PICKER" 20)
click_at "$picker" 252 70 # "Отмена"
expect_clean_exit 10 "a sticky folder above: Отмена"
echo "paths: a folder above that another user may write is refused before the picker"

# --- the other user swaps the store folder during the run ---------------------------------------
seed_user_store
start_as_user swap
press_enter "$(wait_window "$PICKER" 20)"
check=$(wait_window "Проверка доступа" 20)
type_into "$check" work-pass
press_enter "$check"
pad=$(wait_keypad)
real_before=$(sha256sum <"$USER_STORE")
# The layout opens up under the running program (a chmod of the user's, a restored backup)...
chmod 0777 "$USER_DATA"
# ...and the other user moves the store folder aside, putting one of their own, with a link to
# the real file, in its place.
as_other bash -c "cd '$USER_DATA' && mv orvandeks aside && mkdir -m 0777 orvandeks &&
    ln -s ../aside/store.sqlite3 orvandeks/store.sqlite3" || fail "the swap failed"
menu_choose "$pad" 6 # "Режим редактирования"
box=$(wait_window "Звельта")
dismiss_box "$box" # "Сначала ввести значение сеансового ключа, ..."
type_into "$pad" "planted-7"
click_at "$pad" 128 56 # key 7
box=$(wait_window "Звельта")
answer_yes "$box" # "Изменить значение 7-го ключа?" over a set key: "Да", chosen
box=$(wait_window "Звельта")
screenshot paths-swapped-folder "$box" # "Failed to set data for 'k7'", the folder moved
dismiss_box "$box"
kill "$APP_PID"
wait_app_exit 10
[[ "$(sha256sum <"$USER_DATA/aside/store.sqlite3")" == "$real_before" ]] ||
    fail "the store was written through the swapped folder"
swapped=$(ls -A "$USER_DATA/orvandeks")
[[ "$swapped" == store.sqlite3 ]] || fail "files were made in the swapped folder: $swapped"
echo "paths: a write after the store folder was swapped is refused, nothing journaled there"

echo "paths: ok"
