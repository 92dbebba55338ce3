#!/usr/bin/env bash
# Builds the release preset and runs the main job of both programs on the bundled samples,
# leaving everything in out/demo/:
# - trelvin converts every file directly under samples/ into PDFs;
# - vrelhost loads libTovanel.so, scans samples/materials/ with loading, changes a
#   parameter, gives Copper's Albedo a texture file name, saves a copy of Copper and writes
#   the material report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target trelvin vrelhost
out=out/demo
rm -rf "$out"
mkdir -p "$out"

# -f: one whole-document PDF per job (no per-page files); +n: each PDF takes its input's name.
# All images go into one image document, named after the first image.
inputs=()
for file in samples/*; do
  [[ -f $file ]] && inputs+=("$file")
done
build/release/pdfjob/trelvin -f +n -O "$out" "${inputs[@]}"

echo
build/release/host/vrelhost \
  'scan --load samples/materials' \
  'set Copper Roughness 0.3' \
  'set-texture Copper Albedo filename copper.png' \
  "write Copper $out/Copper-copy.vrel" \
  "dump $out/materials.csv"

echo
echo "Results in $out:"
ls -l "$out"
