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

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

echo "== building latlonom and rectnom (Release) in $build"
bench_build "$build" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=OFF
echo "== building them with the emulated extended type in $build-soft"
bench_build "$build-soft" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=ON

echo "== building the floor program and the measure launcher"
bench_compile floor "$here/floor.cpp"
bench_compile measure "$here/measure.cpp"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/bench.py" --bin-dir "$build" --soft-bin-dir "$build-soft" --floor "$work/floor" --measure "$work/measure" --work "$work" "$@"
