#!/usr/bin/env bash
# Installs what the tests need, builds Звельта with its tests and runs every test: unit and
# widget tests headless (offscreen), the end-to-end scripts in Xvfb. Each test runs in one of
# two builds, so that no test runs twice:
#
#  - the sanitizer run (build-asan): everything built under AddressSanitizer and
#    UndefinedBehaviorSanitizer, and every test run there but those labelled main_run: the unit
#    and widget tests, the crash, fault and two-copies tests, the end-to-end scripts without a
#    window manager and the Wayland smoke test. Leaks are reported for this program's code, not
#    for the desktop libraries' own caches (tests/reliability/lsan.supp);
#  - a short fuzzing run of the targets in fuzz/ (scripts/fuzz.sh --short);
#  - the shadowing check: every source of ours through clang with its shadowing warnings, a
#    member hiding a base class's member among them (scripts/shadow-check.sh); it runs beside
#    the sanitizer run's tests, which mostly wait for windows;
#  - the main run (build-test, the optimised and hardened build as it ships): the tests labelled
#    main_run, which the sanitizer build cannot judge: the package check (the .deb as shipped)
#    and the end-to-end scripts' second pass under a window manager (openbox stacks, decorates,
#    places and focuses the windows; the code they run is the bare pass's).
#
# The main run comes last, so that its summary closes the output; the script fails when any of
# the four failed. Arguments go to the main run's ctest. Each part's time is printed.
#
# The long mode: ZVELTA_NIGHTLY=1 scripts/test.sh kills the store's writers 250 times per crash
# test instead of 40, races copies starting on a new store 300 times instead of 30, and fuzzes
# each target for 10 minutes (scripts/fuzz.sh).
#
# The load mode: ZVELTA_TEST_LOAD=N scripts/test.sh runs N busy loops per core beside the whole
# run (N=2 on two cores: the machine twice over-committed), to show that no test depends on a
# quiet machine. The loops end with the script, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
failed=0
cores=$(nproc)
# Compiler caching across clones and checkouts: paths under this tree are hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# The end-to-end scripts mostly wait for windows, each on an X server of its own, so twice as
# many tests run at once as there are cores.
jobs=$((cores * 2))

load=${ZVELTA_TEST_LOAD:-0}
[[ "$load" =~ ^[0-9]+$ ]] ||
    { echo "ZVELTA_TEST_LOAD is a number of busy loops per core, not '$load'" >&2; exit 2; }
load_pids=()
shadow_pid=""
stop_helpers() {
    local pid
    for pid in "${load_pids[@]}" $shadow_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in "${load_pids[@]}" $shadow_pid; do wait "$pid" 2>/dev/null || true; done
}
trap stop_helpers EXIT
trap 'exit 130' INT TERM HUP
# A busy loop that also ends by itself once this script is gone (even killed outright).
busy_loop() {
    local n
    while kill -0 $$ 2>/dev/null; do
        for ((n = 0; n < 200000; n++)); do :; done
    done
}
if ((load > 0)); then
    for ((i = 0; i < load * cores; i++)); do
        busy_loop &
        load_pids+=("$!")
    done
    echo "load mode: $((load * cores)) busy loops on $cores cores"
fi

run_started=$SECONDS
# part NAME STARTED: prints how long the part took.
part() { echo "$1: $((SECONDS - $2)) s"; }

started=$SECONDS
suppressions="$PWD/tests/reliability/lsan.supp"
asan_log=build-asan.log
shadow_log=build-shadow.log
if cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZVELTA_SANITIZE=ON -DZVELTA_TESTS=ON \
    >"$asan_log" 2>&1 && cmake --build build-asan -j"$cores" >>"$asan_log" 2>&1; then
    part "sanitizer build" "$started"
    scripts/shadow-check.sh >"$shadow_log" 2>&1 &
    shadow_pid=$!
    started=$SECONDS
    (cd build-asan &&
        QT_QPA_PLATFORM=offscreen \
            ASAN_OPTIONS=detect_leaks=1 \
            LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
            UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure -j"$jobs" -LE '^main_run$') ||
        failed=1
    part "sanitizer tests" "$started"
else
    tail -n 40 "$asan_log" >&2
    echo "the sanitizer build failed (whole log: $asan_log)" >&2
    failed=1
fi

started=$SECONDS
if [[ "${ZVELTA_NIGHTLY:-}" == 1 ]]; then
    scripts/fuzz.sh || failed=1
else
    scripts/fuzz.sh --short || failed=1
fi
part "fuzzing" "$started"

started=$SECONDS
if [[ -n "$shadow_pid" ]]; then
    shadow_status=0
    wait "$shadow_pid" || shadow_status=$?
    shadow_pid=""
    cat "$shadow_log"
    ((shadow_status == 0)) || failed=1
else
    scripts/shadow-check.sh || failed=1
fi
part "shadow check (after the sanitizer tests)" "$started"

started=$SECONDS
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVELTA_TESTS=ON
cmake --build build-test -j"$cores"
part "main build" "$started"
started=$SECONDS
(cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" -L '^main_run$' "$@") ||
    failed=1
part "main tests" "$started"
part "whole run" "$run_started"
exit "$failed"
