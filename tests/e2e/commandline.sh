#!/usr/bin/env bash
# The command line of the real binary: an argument it does not understand is reported on stderr
# with status 2 wherever it stands (with a display or without, before any window); without any
# graphical session, or with a display that is set but does not answer, it says so in one line
# naming the display and ends with status 1; --help (in English, as the manual page) names
# every option whatever the locale, each taken by the program and listed in the manual page;
# Qt's own options still reach Qt. None of these touches the store. --list-forms lists each list
# with the form it is stored in, without a display or a password, writing nothing.
source "$(dirname "$0")/lib.sh"
start_x

PICKER="Выбор списка сеансовых ключей"
OUT=$E2E_ROOT/out
ERR=$E2E_ROOT/err

# Runs the binary in the foreground with the given environment changes; sets `status`.
run_zvelta() {
    status=0
    env "$@" >"$OUT" 2>"$ERR" || status=$?
}

no_store_made() {
    [[ ! -e "$XDG_DATA_HOME" ]] || fail "$1 made the store folder: $(ls -laR "$XDG_DATA_HOME")"
}

# Arguments that are not understood: status 2, one line on stderr, nothing on stdout, no window.
while IFS='|' read -r args expected; do
    read -ra argv <<<"$args"
    for display in with without; do
        environment=(DISPLAY="$DISPLAY")
        [[ $display == without ]] && environment=(-u DISPLAY -u WAYLAND_DISPLAY)
        run_zvelta "${environment[@]}" timeout 20 "$ZVELTA" "${argv[@]}"
        [[ "$status" == 2 ]] || fail "zvelta $args ($display a display) ended with status $status: $(cat "$ERR")"
        [[ "$(cat "$ERR")" == "$expected" ]] ||
            fail "zvelta $args ($display a display) wrote '$(cat "$ERR")', not '$expected'"
        [[ ! -s "$OUT" ]] || fail "zvelta $args wrote to stdout: $(cat "$OUT")"
    done
    no_store_made "zvelta $args"
    echo "commandline: zvelta $args -> 2: $expected"
done <<'EOF'
--bogus|unknown option '--bogus'; try 'zvelta --help'
-v|unknown option '-v'; try 'zvelta --help'
--bogus --help|unknown option '--bogus'; try 'zvelta --help'
--version --bogus|unknown option '--bogus'; try 'zvelta --help'
--help -v|unknown option '-v'; try 'zvelta --help'
--version list-name|unexpected argument 'list-name'; try 'zvelta --help'
--version -style|option without its value '-style'; try 'zvelta --help'
list-name|unexpected argument 'list-name'; try 'zvelta --help'
-platform|option without its value '-platform'; try 'zvelta --help'
EOF

# No graphical session: no X display, no Wayland display, no platform chosen.
run_zvelta -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$ZVELTA"
[[ "$status" == 1 ]] || fail "without a display the program ended with status $status: $(cat "$ERR")"
[[ "$(cat "$ERR")" == "no graphical session found: start zvelta from the desktop" ]] ||
    fail "without a display the program wrote: $(cat "$ERR")"
[[ ! -s "$OUT" ]] || fail "without a display the program wrote to stdout: $(cat "$OUT")"
no_store_made "a start without a display"
echo "commandline: no display -> 1: $(cat "$ERR")"

# A display that is set but does not answer: one line naming what was to be opened, status 1,
# no abort and no advice from Qt. The X display is one no server holds (Xvfb -displayfd, as the
# scripts start it, takes the lowest free number); the Wayland display a socket name that is not
# in an empty runtime folder.
absent=2899
while [[ -e /tmp/.X$absent-lock || -e /tmp/.X11-unix/X$absent ]]; do absent=$((absent + 1)); done
RUNTIME=$E2E_ROOT/runtime
mkdir -m 0700 "$RUNTIME"
while IFS='|' read -r environment args expected; do
    read -ra variables <<<"${environment//ABSENT/$absent}"
    read -ra argv <<<"${args//ABSENT/$absent}"
    expected=${expected//ABSENT/$absent}
    run_zvelta -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$RUNTIME" \
        "${variables[@]}" timeout 20 "$ZVELTA" "${argv[@]}"
    case="${variables[*]} zvelta ${argv[*]}"
    [[ "$status" == 1 ]] || fail "$case ended with status $status: $(cat "$ERR")"
    [[ "$(cat "$ERR")" == "$expected" ]] || fail "$case wrote '$(cat "$ERR")', not '$expected'"
    [[ ! -s "$OUT" ]] || fail "$case wrote to stdout: $(cat "$OUT")"
    no_store_made "$case"
    echo "commandline: $case -> 1: $expected"
done <<'EOF'
DISPLAY=:ABSENT||cannot reach the X display ':ABSENT': start zvelta from the desktop
DISPLAY=:ABSENT XDG_RUNTIME_DIR=||cannot reach the X display ':ABSENT': start zvelta from the desktop
WAYLAND_DISPLAY=zvelta-absent||cannot reach the Wayland display 'zvelta-absent': start zvelta from the desktop
DISPLAY=:ABSENT WAYLAND_DISPLAY=zvelta-absent||cannot reach the X display ':ABSENT' nor the Wayland display 'zvelta-absent': start zvelta from the desktop
QT_QPA_PLATFORM=wayland|-display :ABSENT|cannot reach the Wayland display 'wayland-0': start zvelta from the desktop
DISPLAY=:ABSENT|-platform xcb -display :ABSENT0|cannot reach the X display ':ABSENT0': start zvelta from the desktop
EOF

# --help in any locale: the same English text, naming every option, status 0, no display needed.
for locale in C.UTF-8 ru_RU.UTF-8 en_US.UTF-8; do
    run_zvelta -u DISPLAY -u WAYLAND_DISPLAY LANG="$locale" LC_ALL="$locale" "$ZVELTA" --help
    [[ "$status" == 0 ]] || fail "--help ($locale) ended with status $status"
    [[ "$(head -n1 "$OUT")" == "Usage: zvelta [--help | --version | --list-forms] [--store-folder FOLDER]" ]] ||
        fail "--help ($locale) begins: $(head -n1 "$OUT")"
    grep -q -- '-h, --help' "$OUT" && grep -q -- '--version' "$OUT" ||
        fail "--help ($locale) does not list both options: $(cat "$OUT")"
    [[ ! -s "$ERR" ]] || fail "--help ($locale) wrote to stderr: $(cat "$ERR")"
done
no_store_made "--help"

# Every option --help names is one the program takes (before --version, which then answers)
# and one the manual page lists.
cp "$OUT" "$E2E_ROOT/help"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$(dirname "$0")/../../docs/zvelta.1" 2>/dev/null)
options=$(grep '^  ' "$E2E_ROOT/help" | grep -oE '(^| )--?[a-z][a-z-]*( [A-Z]+)?' | sed 's/^ //' | sort -u)
(($(wc -l <<<"$options") >= 20)) || fail "--help names too few options: $options"
while read -r option value; do
    grep -qE -- "(^|[ ,(])$option( |,|$)" <<<"$manual" || fail "the manual page does not list $option"
    case "$option" in --help | -h | --version | --list-forms) continue ;; esac
    argv=("$option")
    [[ -n "$value" ]] && argv+=(value)
    run_zvelta -u DISPLAY -u WAYLAND_DISPLAY "$ZVELTA" "${argv[@]}" --version
    [[ "$status" == 0 && "$(cat "$OUT")" == "zvelta "* ]] ||
        fail "zvelta ${argv[*]} --version ended with $status: $(cat "$ERR")"
done <<<"$options"
no_store_made "the options of --help"
echo "commandline: every option --help names is taken and in the manual page"

# --list-forms: each list's name and form on stdout, status 0, no display and no password needed;
# the store and its folder as they were, nothing made beside it and no memory of lists. A store
# that cannot be read is told as at a start, with status 1. Each case makes its store afresh.
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
STATE=$HOME/.local/state
make_store() {
    rm -rf "$XDG_DATA_HOME"
    case $1 in
    none) ;;
    sealed-and-plain)
        "$SEED" "$STORE_FILE" "Работа" pw 1=first || fail "could not seed the store"
        "$SEED" --plain "$STORE_FILE" "Дом" pw 1=old-first || fail "could not seed the store"
        ;;
    empty)
        "$SEED" "$STORE_FILE" "Работа" pw 1=first || fail "could not seed the store"
        sqlite3 "$STORE_FILE" "DELETE FROM list_values; DELETE FROM lists;"
        ;;
    damaged)
        "$SEED" "$STORE_FILE" "Работа" pw 1=first || fail "could not seed the store"
        head -c 4096 /dev/zero | tr '\0' Z |
            dd of="$STORE_FILE" bs=4096 seek=2 conv=notrunc status=none
        ;;
    esac
}
store_state() { (cd "$E2E_ROOT" && ls -laR --time-style=full-iso data 2>/dev/null && md5sum "$STORE_FILE") || true; }
while IFS='|' read -r store expected_status expected_out expected_err; do
    make_store "$store"
    before=$(store_state)
    run_zvelta -u DISPLAY -u WAYLAND_DISPLAY "$ZVELTA" --list-forms
    case="--list-forms on a store $store"
    [[ "$status" == "$expected_status" ]] || fail "$case ended with status $status: $(cat "$ERR")"
    expected_out=$(printf '%b' "$expected_out")
    [[ "$(cat "$OUT")" == "$expected_out" ]] || fail "$case printed '$(cat "$OUT")', not '$expected_out'"
    expected_err=${expected_err//STORE/$STORE_FILE}
    if [[ -z "$expected_err" ]]; then
        [[ ! -s "$ERR" ]] || fail "$case wrote to stderr: $(cat "$ERR")"
    else
        [[ "$(head -n1 "$ERR")" == "$expected_err"* ]] ||
            fail "$case wrote '$(cat "$ERR")', not '$expected_err…'"
    fi
    [[ "$(store_state)" == "$before" ]] || fail "$case changed the store: $before -> $(store_state)"
    [[ ! -e "$STATE" ]] || fail "$case made $STATE"
    echo "commandline: $case -> $status: $(tr '\n\t' '  ' <"$OUT")$(head -n1 "$ERR")"
done <<'EOF'
sealed-and-plain|0|Дом\tnot sealed\nРабота\tsealed record|
none|0||
empty|0||
damaged|1||Файл хранилища ключей "STORE" не может быть открыт: файл хранилища повреждён
EOF
# The first answer given decides, as for --help and --version; an option not understood refuses
# the whole line, before the store is looked at.
make_store sealed-and-plain
run_zvelta -u DISPLAY "$ZVELTA" --version --list-forms
[[ "$status" == 0 && "$(cat "$OUT")" == "zvelta "* ]] || fail "--version --list-forms printed '$(cat "$OUT")'"
run_zvelta -u DISPLAY "$ZVELTA" --list-forms --bogus
[[ "$status" == 2 && ! -s "$OUT" ]] || fail "--list-forms --bogus ended with $status: $(cat "$OUT")"
rm -rf "$XDG_DATA_HOME"

# The store's folder chosen for the run (--store-folder) or for every run (the setting file's
# store-folder= line): --list-forms reads the store there; the command line wins over the
# setting. A relative or empty folder is refused: on the command line with status 2, in the
# setting with the program's message and status 1. Nothing is made in the default folder.
export XDG_CONFIG_HOME=$E2E_ROOT/config
SETTING=$XDG_CONFIG_HOME/orvandeks/zvelta.conf
ELSEWHERE=$E2E_ROOT/synced/zvelta
mkdir -p "$(dirname "$SETTING")"
"$SEED" "$ELSEWHERE/store.sqlite3" "Синхр" pw 1=first || fail "could not seed the store"
while IFS='|' read -r setting args expected_status expected_out expected_err; do
    setting=${setting//ELSEWHERE/$ELSEWHERE}
    args=${args//ELSEWHERE/$ELSEWHERE}
    printf '%b' "$setting" >"$SETTING"
    read -ra argv <<<"$args"
    run_zvelta -u DISPLAY "$ZVELTA" --list-forms "${argv[@]}"
    case="--list-forms ${args:-without an option} under the setting '$setting'"
    [[ "$status" == "$expected_status" ]] || fail "$case ended with status $status: $(cat "$ERR")"
    expected_out=$(printf '%b' "$expected_out")
    [[ "$(cat "$OUT")" == "$expected_out" ]] || fail "$case printed '$(cat "$OUT")', not '$expected_out'"
    [[ "$(head -n1 "$ERR")" == "$expected_err"* && (-n "$expected_err" || ! -s "$ERR") ]] ||
        fail "$case wrote '$(cat "$ERR")', not '$expected_err…'"
    no_store_made "$case"
    echo "commandline: $case -> $status: $(tr '\n\t' '  ' <"$OUT")$(head -n1 "$ERR")"
done <<'EOF'
|--store-folder ELSEWHERE|0|Синхр\tsealed record|
store-folder=ELSEWHERE\n||0|Синхр\tsealed record|
# a note\nstore-folder=/nowhere\r\nstore-folder=ELSEWHERE/\r\n||0|Синхр\tsealed record|
store-folder=/nowhere\n|--store-folder ELSEWHERE|0|Синхр\tsealed record|
store-folder=ELSEWHERE\n|--store-folder /nowhere|0||
store-folder=synced/zvelta\n||1||Папка хранилища в файле настроек
store-folder=\n||1||Папка хранилища в файле настроек
store-folder=synced/zvelta\n|--store-folder ELSEWHERE|0|Синхр\tsealed record|
|--store-folder synced/zvelta|2||--store-folder needs an absolute path, not 'synced/zvelta'; try 'zvelta --help'
|--store-folder|2||option without its value '--store-folder'; try 'zvelta --help'
EOF
# The chosen folder is checked as the default one: open to others, it is refused (a look that
# changes nothing narrows no rights) and left as it was.
chmod 0777 "$ELSEWHERE"
run_zvelta -u DISPLAY "$ZVELTA" --list-forms --store-folder "$ELSEWHERE"
[[ "$status" == 1 && ! -s "$OUT" ]] || fail "--list-forms on a chosen folder open to all ended with $status"
grep -qF "права 0777" "$ERR" || fail "--list-forms on a chosen folder open to all wrote: $(cat "$ERR")"
[[ $(stat -c %a "$ELSEWHERE") == 777 ]] || fail "a look changed the chosen folder's rights"
chmod 0700 "$ELSEWHERE"
echo "commandline: a chosen store folder open to all is refused: $(head -n1 "$ERR")"

# A windowed start with a refused setting: the message in a box, status 1, no store anywhere.
printf 'store-folder=synced/zvelta\n' >"$SETTING"
start_app
box=$(wait_window "Звельта" 20)
screenshot commandline-setting-refused "$box"
dismiss_box "$box"
wait_app_exit 10
[[ "$status" == 1 ]] || fail "a start with a relative store folder set ended with status $status"
no_store_made "a start with a relative store folder set"
[[ ! -e "$PWD/synced" ]] || fail "a relative store folder was made"
rm -f "$SETTING"
echo "commandline: a relative store folder in the setting is refused in a box, status 1"

# Qt's own options are passed on: with one (and its value) the picker opens as usual.
start_app -style Fusion -name zvelta
picker=$(wait_window "$PICKER" 20)
click_at "$picker" 252 70 # "Отмена"
expect_clean_exit 10 "Отмена after Qt's options"
echo "commandline: ok"
