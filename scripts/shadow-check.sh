#!/usr/bin/env bash
# The shadowing check of scripts/test.sh: every C++ source of our own (app/, forms/, store/,
# tests/, bench/, fuzz/) compiled once more by clang, syntax only, under clang's shadowing
# warnings (-Wshadow-all): a class member hiding a base class's member (a fixture's field that
# hides the fixture base's own, so that the base's set-up fills one and the test reads the
# other), a local hiding a member, a lambda's or an inner block's local hiding an outer one.
# g++ has no warning for the first. Any warning, or any source clang cannot compile, fails.
#
# The compile commands come from a clang build tree that is only configured, never built
# (build-shadow, with the tests, the benchmarks and the fuzzing targets); the toolkit's and the
# test framework's headers come in as system headers, so only our own code is checked. Each run
# goes through the compiler cache, which keeps clang's diagnostics with the result: a source
# whose text and headers are unchanged is answered from the cache, warnings and all.
#   scripts/shadow-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=$source/build-shadow
# Paths under this tree are hashed relative to it, so that other clones share the results.
export CCACHE_BASEDIR=$source CCACHE_NOHASHDIR=true
launcher=""
command -v ccache >/dev/null && launcher="ccache "

for tool in clang++ jq; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done
mkdir -p "$build"
log=$build/shadow-check.log
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DZVELTA_TESTS=ON \
    -DZVELTA_BENCH=ON -DZVELTA_FUZZ=ON >"$log" 2>&1 ||
    { cat "$log" >&2; echo "shadow check: cmake could not configure $build" >&2; exit 1; }

# One command per source (the store's sources are in several targets), run in its folder;
# generated sources in the build tree are left out.
started=$SECONDS
commands=$build/shadow-check.commands
jq -r --arg source "$source/" --arg build "$build/" --arg launcher "$launcher" '
    unique_by(.file) | .[]
    | select((.file | startswith($source)) and (.file | startswith($build) | not))
    | "cd \(.directory | @sh) && \($launcher)\(.command | sub(" -o [^ ]+"; "")) -fsyntax-only -Wshadow-all"
    ' "$build/compile_commands.json" >"$commands"
sources=$(wc -l <"$commands")
status=0
tr '\n' '\0' <"$commands" | xargs -0 -n1 -P"$(nproc)" sh -c >"$log" 2>&1 || status=$?
if ((status != 0)) || grep -q -E '(warning|error):' "$log"; then
    cat "$log"
    echo "shadow check: FAILED, $(grep -c -E '(warning|error):' "$log") diagnostics in $sources sources ($((SECONDS - started)) s)"
    exit 1
fi
echo "shadow check: $sources sources, no warning ($((SECONDS - started)) s)"
