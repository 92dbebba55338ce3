#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
# clang-14 and libclang-rt-14-dev (its sanitizer and libFuzzer runtimes, not pulled in by
# clang-14 itself) build the ubsan-clang preset and the fuzz targets; strace is for one test.
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev strace
  clang-14 libclang-rt-14-dev
  nlohmann-json3-dev
  zlib1g-dev libpng-dev libtiff-dev libjpeg62-turbo-dev libexpat1-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
