#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them for a while:
#
#   scripts/fuzz.sh              the long run: 10 minutes per target, 50 minutes in all
#   scripts/fuzz.sh SECONDS      SECONDS per target
#   scripts/fuzz.sh --short      the short run of scripts/test.sh: 6 seconds per target
#
# The targets: fuzz_cipher (round trip, length, prefixes, derived values), fuzz_moment (the
# lock stamp read from any text, written and read back), fuzz_cp1251 (UTF-8 round trips,
# upper-casing), fuzz_record (a list's sealed record, header and content read from any bytes)
# and fuzz_store (random sequences of the store's operations through two store objects, checked
# against an in-memory model).
#
# Each target keeps what it learnt in build-fuzz/corpus/<target>, so that every run goes on
# from the last; inputs in fuzz/regressions/<target> (if any) are replayed first. An input
# that fails is written to build-fuzz/findings/; keep it in fuzz/regressions/<target> and turn
# it into a test under tests/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
case "${1:-}" in
--short) seconds=6 ;;
"") ;;
*[!0-9]*)
    echo "usage: scripts/fuzz.sh [--short | SECONDS]" >&2
    exit 2
    ;;
*) seconds=$1 ;;
esac

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZVELTA_FUZZ=ON -DZVELTA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zvelta_fuzz >/dev/null

mkdir -p "$build/findings" "$build/logs"
failed=0
total_runs=0
for target in cipher moment cp1251 record store; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    seeds=()
    if [[ -d fuzz/regressions/$target ]]; then
        seeds=("fuzz/regressions/$target")
    fi
    log="$build/logs/$target.log"
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        total_runs=$((total_runs + ${runs:-0}))
        echo "fuzz_$target: ${runs:-?} runs in ${seconds} s, no failure"
    else
        failed=1
        echo "fuzz_$target: FAILED, the input is in $build/findings/; the end of $log:"
        tail -n 30 "$log"
    fi
done
echo "fuzzing: $total_runs runs in all"
exit "$failed"
