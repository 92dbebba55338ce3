#!/usr/bin/env bash
# Installs what is missing, builds the release, asan and ubsan-clang presets with
# warnings as errors, and runs the whole test suite in each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in release asan ubsan-clang; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done
