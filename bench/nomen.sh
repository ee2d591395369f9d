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

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

echo "== building nomen (Release) in $build"
bench_build "$build" "nomen nomen_sheets" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF

echo "== building the floor program and the measure launcher"
bench_compile floor "$here/nomen_floor.cpp"
bench_compile measure "$here/measure.cpp"
bench_compile library "$here/nomen_library.cpp" -I "$root/nomen/sheets/include" "$build/nomen/sheets/libnomen_sheets.a"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/nomen_bench.py" --nomen "$build/nomen/cli/nomen" --floor "$work/floor" --measure "$work/measure" \
  --library "$work/library" --work "$work" "$@"
