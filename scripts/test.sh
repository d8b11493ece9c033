#!/usr/bin/env bash
# Installs what the tests need, builds Звельта with its tests and runs every test: unit and
# widget tests headless (offscreen), the end-to-end scripts in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVELTA_TESTS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
