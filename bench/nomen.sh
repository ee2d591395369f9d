#!/usr/bin/env bash
# Batch speed and memory benchmark of `nomen sheet`.
#
# Builds nomen (Release) and the floor program, writes files of random
# points, and times nomen (CSV at 1:25,000 and at every scale) and the floor
# on them with standard input and output redirected to files; then the same
# with ten times the points to show that memory stays flat; and, on the
# first file, the sheet library's own share of the work. See
# bench/README.md.
#
# Usage: bench/nomen.sh [--points N] [--factor F] [--runs R] [--seed S]
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space for the point and output files, default $TMPDIR or /tmp;
# 10x at the default 1000000 points needs about 2 GB there), CXX.
# Exit status: 0 all targets met, 1 a target missed, 2 a run failed.
set -euo pipefail

case "${1:-}" in
  -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
esac

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4

echo "== building nomen (Release) in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF >"$build/bench-configure.log" 2>&1 ||
  { cat "$build/bench-configure.log"; exit 2; }
cmake --build "$build" -j "$jobs" --target nomen nomen_sheets >"$build/bench-build.log" 2>&1 ||
  { tail -40 "$build/bench-build.log"; exit 2; }

work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/nomen-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== building the floor program and the measure launcher"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$work/floor" "$here/nomen_floor.cpp"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$work/measure" "$here/measure.cpp"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I "$root/sheets/include" -o "$work/library" \
  "$here/nomen_library.cpp" "$build/sheets/libnomen_sheets.a"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/nomen_bench.py" --nomen "$build/cli/nomen" --floor "$work/floor" --measure "$work/measure" \
  --library "$work/library" --work "$work" "$@"
