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
#    member hiding a base class's member among them (scripts/shadow-check.sh);
#  - the main run (build-test, the optimised and hardened build as it ships): the tests labelled
#    main_run, which the sanitizer build cannot judge: the package check (the .deb as shipped)
#    and the end-to-end scripts' second pass under a window manager (openbox stacks, decorates,
#    places and focuses the windows; the code they run is the bare pass's), with boxes.sh once
#    more under icewm.
#
# The two builds come first; then the four parts run side by side (the end-to-end scripts
# mostly wait for windows, and nothing in them depends on a quiet machine), each into a log of
# its own, printed when all have ended with the main run's last, so that its summary closes the
# output. The script fails when any part failed. Arguments go to the main run's ctest. Each
# part's time is printed.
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
cores=$(nproc)
# Compiler caching across clones and checkouts: paths under this tree are hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# The end-to-end scripts mostly wait for windows, each on an X server of its own (a run of them
# keeps a core less than half busy): each of the two runs keeps one and a half tests per core
# going.
jobs=$((cores * 3 / 2))

load=${ZVELTA_TEST_LOAD:-0}
[[ "$load" =~ ^[0-9]+$ ]] ||
    { echo "ZVELTA_TEST_LOAD is a number of busy loops per core, not '$load'" >&2; exit 2; }
helper_pids=()
stop_helpers() {
    local pid
    for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${helper_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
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
        helper_pids+=("$!")
    done
    echo "load mode: $((load * cores)) busy loops on $cores cores"
fi

run_started=$SECONDS
failed=0
# build NAME FOLDER CMAKE-ARGUMENTS...: configures and builds into FOLDER, the output into
# FOLDER.log; on a failure prints the log's end and returns 1.
build() {
    local name=$1 folder=$2 started=$SECONDS
    shift 2
    if cmake -S . -B "$folder" "$@" >"$folder.log" 2>&1 &&
        cmake --build "$folder" -j"$cores" >>"$folder.log" 2>&1; then
        echo "$name: $((SECONDS - started)) s"
    else
        tail -n 40 "$folder.log" >&2
        echo "$name FAILED (whole log: $folder.log)" >&2
        return 1
    fi
}
asan_built=yes main_built=yes
build "sanitizer build" build-asan -DCMAKE_BUILD_TYPE=Debug -DZVELTA_SANITIZE=ON \
    -DZVELTA_TESTS=ON || { asan_built=""; failed=1; }
build "main build" build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVELTA_TESTS=ON ||
    { main_built=""; failed=1; }

# part NAME COMMAND...: runs COMMAND in the background into build-NAME.log, which ends with the
# part's time.
parts=()
declare -A part_pid
part() {
    local name=$1
    shift
    (
        started=$SECONDS
        status=0
        "$@" || status=$?
        echo "$name: $((SECONDS - started)) s"
        exit "$status"
    ) >"build-$name.log" 2>&1 &
    part_pid[$name]=$!
    helper_pids+=("$!")
    parts+=("$name")
}
sanitizer_tests() {
    cd build-asan &&
        QT_QPA_PLATFORM=offscreen \
            ASAN_OPTIONS=detect_leaks=1 \
            LSAN_OPTIONS="suppressions=$PWD/../tests/reliability/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure -j"$jobs" -LE '^main_run$'
}
main_tests() {
    cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" -L '^main_run$' "$@"
}
fuzz_mode=--short
[[ "${ZVELTA_NIGHTLY:-}" == 1 ]] && fuzz_mode=""
[[ -z "$asan_built" ]] || part sanitizer-tests sanitizer_tests
part fuzzing scripts/fuzz.sh $fuzz_mode
part shadow-check scripts/shadow-check.sh
[[ -z "$main_built" ]] || part main-tests main_tests "$@"

for name in "${parts[@]}"; do
    status=0
    wait "${part_pid[$name]}" || status=$?
    echo "=== $name (build-$name.log) ==="
    cat "build-$name.log"
    ((status == 0)) || failed=1
done
echo "whole run: $((SECONDS - run_started)) s"
exit "$failed"
