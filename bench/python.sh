#!/usr/bin/env bash
# Benchmark of the Python module: its names per second in-process (floats
# and texts, at 1:25,000 and at every scale) beside the C++ library making
# the same calls, as a ratio; and the Dask example on a LocalCluster of 1, 2
# and 4 worker processes over CSV files of many points. See bench/README.md.
#
# Usage: bench/python.sh [--points N] [--dask-points N] [--runs R] [--skip-dask] [--before BUILD]
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench-python), BENCH_TMP
# (scratch space, default $TMPDIR or /tmp; 10M Dask points need about
# 300 MB there), CXX.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
case "${1:-}" in
  -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
esac
build="${BENCH_BUILD_DIR:-$root/build-bench-python}"
work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/nomen-python-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== building the module (Release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF -DNOMEN_PYTHON=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 2; }
cmake --build "$build" -j 4 --target nomen_python nomen_python_files nomen_sheets >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; exit 2; }
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$work/python_library" "$here/python_library.cpp" \
  -I "$root/nomen/sheets/include" "$build/nomen/sheets/libnomen_sheets.a"

PYTHONPATH="$build/nomen/python:$root/nomen/python/examples" /usr/bin/python3 "$here/python_bench.py" \
  --library "$work/python_library" --work "$work" "$@"
