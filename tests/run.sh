#!/usr/bin/env bash
# Builds everything and runs every test. Installs the Debian packages the
# tests need when they are missing (GoogleTest, MPFR as the numeric
# reference, tmux as the real terminal of the end-to-end tests).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake g++ python3 libgtest-dev libmpfr-dev libgmp-dev tmux; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DNOMEN_TESTS=ON -DNOMEN_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
