#!/usr/bin/env bash
# Installs what the tests need, builds Звельта with its tests and runs every test: unit and
# widget tests headless (offscreen), the end-to-end scripts in Xvfb. Three more runs come first:
#
#  - the sanitizer run: everything built again under AddressSanitizer and
#    UndefinedBehaviorSanitizer (build-asan) and every test run there but the package check and
#    the end-to-end scripts' second run under a window manager (the bare run covers the code);
#    leaks are reported for this program's code, not for the desktop libraries' own caches
#    (tests/reliability/lsan.supp);
#  - a short fuzzing run of the targets in fuzz/ (scripts/fuzz.sh --short);
#  - the shadowing check: every source of ours through clang with its shadowing warnings, a
#    member hiding a base class's member among them (scripts/shadow-check.sh).
#
# The main run comes last, so that its summary closes the output; the script fails when any of
# the four failed. Arguments go to the main run's ctest.
#
# The long mode: ZVELTA_NIGHTLY=1 scripts/test.sh kills the store's writers 250 times per crash
# test instead of 40, races copies starting on a new store 300 times instead of 30, and fuzzes
# each target for 10 minutes (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
failed=0
# Compiler caching across clones and checkouts: paths under this tree are hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# The end-to-end scripts mostly wait for windows, each on an X server of its own, so twice as
# many tests run at once as there are cores.
jobs=$(($(nproc) * 2))

started=$SECONDS
suppressions="$PWD/tests/reliability/lsan.supp"
asan_log=build-asan.log
if cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZVELTA_SANITIZE=ON -DZVELTA_TESTS=ON \
    >"$asan_log" 2>&1 && cmake --build build-asan -j"$(nproc)" >>"$asan_log" 2>&1; then
    (cd build-asan &&
        QT_QPA_PLATFORM=offscreen \
            ASAN_OPTIONS=detect_leaks=1 \
            LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
            UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure -j"$jobs" -E '^package_check$|^e2e_.*_(openbox|icewm)$') ||
        failed=1
else
    tail -n 40 "$asan_log" >&2
    echo "the sanitizer build failed (whole log: $asan_log)" >&2
    failed=1
fi
echo "sanitizer run: $((SECONDS - started)) s"

started=$SECONDS
if [[ "${ZVELTA_NIGHTLY:-}" == 1 ]]; then
    scripts/fuzz.sh || failed=1
else
    scripts/fuzz.sh --short || failed=1
fi
echo "fuzzing run: $((SECONDS - started)) s"

scripts/shadow-check.sh || failed=1

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVELTA_TESTS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "$@" || failed=1
exit "$failed"
