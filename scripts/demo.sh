#!/usr/bin/env bash
# Builds the release preset and runs the main job on the bundled samples:
# trelvin converts every file under samples/ and leaves the PDFs in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target trelvin
out=out/demo
rm -rf "$out"
mkdir -p "$out"
# -f: one whole-document PDF per job (no per-page files); +n: each PDF takes its input's name.
# All images go into one image document, named after the first image.
build/release/pdfjob/trelvin -f +n -O "$out" samples/*
echo
echo "PDFs in $out:"
ls -l "$out"
