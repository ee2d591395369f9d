#!/usr/bin/env bash
# Batch speed and memory benchmarks: one harness (bench.py) over two suites
# of cases.
#
#   programs  latlonom and rectnom (Release, and again with the emulated
#             extended type) on large generated answer files, beside the
#             floor program; then ten times the points to show that memory
#             stays flat; refused lines, 256-character lines, start-up, the
#             emulated type against the native one
#   nomen     `nomen sheet` (Release) on files of random points, CSV at
#             1:25,000 and at every scale, beside the floor; ten times the
#             points; the sheet library's own share of the work
#
# Builds what the suite runs, the floor program (floor.cpp) and the measure
# launcher, then hands over to bench.py. See bench/README.md.
#
# Usage: bench/run.sh [programs|nomen] [--points N] [--factor F] [--runs R]
#                     [--seed S]
#        programs only: [--programs latlonom,rectnom] [--refusals N]
#                       [--long-points N] [--starts N]
# (programs is the suite when none is named.)
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space for the input and output files, default $TMPDIR or /tmp;
# 10x at the default sizes needs about 2.5 GB there), CXX.
# Exit status: 0 all targets met, 1 a target missed, 2 a run failed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
suite=programs
case "${1:-}" in
  programs | nomen) suite=$1; shift ;;
esac
source "$here/lib.sh"

suite_args=()
case $suite in
  programs)
    echo "== building latlonom and rectnom (Release) in $build"
    bench_build "$build" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=OFF
    echo "== building them with the emulated extended type in $build-soft"
    bench_build "$build-soft" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=ON
    suite_args=(--bin-dir "$build" --soft-bin-dir "$build-soft")
    ;;
  nomen)
    echo "== building nomen (Release) in $build"
    bench_build "$build" "nomen nomen_sheets" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
    bench_compile library "$here/nomen_library.cpp" -I "$root/nomen/sheets/include" \
      "$build/nomen/sheets/libnomen_sheets.a"
    suite_args=(--nomen "$build/nomen/cli/nomen" --library "$work/library")
    ;;
esac

echo "== building the floor program and the measure launcher"
bench_compile floor "$here/floor.cpp"
bench_compile measure "$here/measure.cpp"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/bench.py" "$suite" --floor "$work/floor" --measure "$work/measure" --work "$work" \
  "${suite_args[@]}" "$@"
