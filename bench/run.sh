#!/usr/bin/env bash
# Batch speed and memory benchmark of latlonom and rectnom.
#
# Builds both programs (Release) and the floor program, generates answer
# files, and times each program and the floor on them with standard input
# and output redirected to files; then the same with ten times the points to
# show that memory stays flat. See bench/README.md.
#
# Usage: bench/run.sh [--points N] [--factor F] [--runs R] [--seed S]
#                     [--programs latlonom,rectnom] [--refusals N]
#                     [--long-points N] [--starts N]
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space for the answer and output files, default $TMPDIR or /tmp;
# 10x at the default 200000 points needs about 2.5 GB there), CXX.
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

echo "== building latlonom and rectnom (Release) in $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF -DNOMEN_TOOL=OFF >"$build/bench-configure.log" 2>&1 ||
  { cat "$build/bench-configure.log"; exit 2; }
cmake --build "$build" -j "$jobs" --target latlonom rectnom >"$build/bench-build.log" 2>&1 ||
  { tail -40 "$build/bench-build.log"; exit 2; }

echo "== building them with the emulated extended type in $build-soft"
mkdir -p "$build-soft"
cmake -S "$root" -B "$build-soft" -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF -DNOMEN_TOOL=OFF \
  -DNOMEN_SOFT_EXTENDED=ON >"$build-soft/bench-configure.log" 2>&1 ||
  { cat "$build-soft/bench-configure.log"; exit 2; }
cmake --build "$build-soft" -j "$jobs" --target latlonom rectnom >"$build-soft/bench-build.log" 2>&1 ||
  { tail -40 "$build-soft/bench-build.log"; exit 2; }

work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/nomen-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== building the floor program and the measure launcher"
for prog in floor measure; do
  "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$work/$prog" "$here/$prog.cpp"
done

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/bench.py" --bin-dir "$build" --soft-bin-dir "$build-soft" --floor "$work/floor" --measure "$work/measure" --work "$work" "$@"
