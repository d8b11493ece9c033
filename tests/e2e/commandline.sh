#!/usr/bin/env bash
# The command line of the real binary: an argument it does not understand is reported on stderr
# with status 2 (with a display or without, before any window); without any graphical session
# it says so in one line and ends with status 1; --help (in English, as the manual page) lists
# --help and --version whatever the locale; Qt's own options still reach Qt. None of these
# touches the store.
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

# --help in any locale: the same English text, naming both options, status 0, no display needed.
for locale in C.UTF-8 ru_RU.UTF-8 en_US.UTF-8; do
    run_zvelta -u DISPLAY -u WAYLAND_DISPLAY LANG="$locale" LC_ALL="$locale" "$ZVELTA" --help
    [[ "$status" == 0 ]] || fail "--help ($locale) ended with status $status"
    [[ "$(head -n1 "$OUT")" == "Usage: zvelta [--help] [--version]" ]] ||
        fail "--help ($locale) begins: $(head -n1 "$OUT")"
    grep -q -- '-h, --help' "$OUT" && grep -q -- '--version' "$OUT" ||
        fail "--help ($locale) does not list both options: $(cat "$OUT")"
    [[ ! -s "$ERR" ]] || fail "--help ($locale) wrote to stderr: $(cat "$ERR")"
done
no_store_made "--help"

# Qt's own options are passed on: with one (and its value) the picker opens as usual.
start_app -style Fusion -name zvelta
picker=$(wait_window "$PICKER" 20)
click_at "$picker" 252 70 # "Отмена"
expect_clean_exit 10 "Отмена after Qt's options"
echo "commandline: ok"
