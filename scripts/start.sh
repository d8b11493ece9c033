#!/usr/bin/env bash
# Installs what is needed, builds Звельта and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZVELTA_TESTS=OFF
cmake --build build -j"$(nproc)"
exec build/app/zvelta
