#!/usr/bin/env bash
# Where the real binary finds its store. Folders above it may be symbolic links (/home ->
# /var/home, XDG_DATA_HOME on another disk): the program starts and keeps the store where the
# links lead. A store folder or file of another user, or a FIFO in the file's place, is refused
# at start with a message box and status 1, and nothing there is changed or left behind.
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
setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- "$ZVELTA" >"$APP_LOG" 2>&1 &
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

echo "paths: ok"
