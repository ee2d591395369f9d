#!/usr/bin/env bash
# Speed and memory benchmarks: one harness (bench.py) over two suites of
# cases.
#
#   programs  latlonom and rectnom (Release, and again with the emulated
#             extended type) on large generated answer files, beside the
#             floor program; then ten times the points to show that memory
#             stays flat; refused lines, 256-character lines, start-up, the
#             emulated type against the native one
#   nomen     nomen (Release): short calls beside /bin/true and a program
#             that only loads PROJ; on files of random points `nomen sheet`
#             as CSV at 1:25,000 and at every scale, JSON lines and GeoJSON
#             at 1:25,000, each beside the floor that writes the same
#             bytes, the copy limit and (CSV) the stdio floor; `nomen grid`
#             and `nomen sheet --grid` beside cs2cs; ten times the points
#             (CSV); the sheet library's own share of the work
#
# Builds what the suite runs, the floor programs and the measure launcher,
# then hands over to bench.py. See bench/README.md.
#
# Usage: bench/run.sh [programs|nomen] [--points N] [--factor F] [--runs R]
#                     [--seed S] [--starts N]
#        programs only: [--programs latlonom,rectnom] [--refusals N]
#                       [--long-points N]
#        nomen only: [--before REV]  also build nomen of the commit REV and
#                       run it beside this one in the same rounds (its
#                       ratio, and whether its bytes are the same)
# (programs is the suite when none is named.)
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space for the input and output files, default $TMPDIR or /tmp;
# 10x at the default sizes needs about 5 GB there), CXX.
# Exit status: 0 all targets met, 1 a target missed, 2 a run failed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
suite=programs
case "${1:-}" in
  programs | nomen) suite=$1; shift ;;
esac
source "$here/lib.sh"

before=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -n "$before" ] && [ "$suite" != nomen ]; then
  echo "run.sh: --before is for the nomen suite" >&2
  exit 2
fi

suite_args=()
case $suite in
  programs)
    echo "== building latlonom and rectnom (Release) in $build"
    bench_build "$build" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=OFF
    echo "== building them with the emulated extended type in $build-soft"
    bench_build "$build-soft" "latlonom rectnom" -DNOMEN_TOOL=OFF -DNOMEN_SOFT_EXTENDED=ON
    echo "== building the floor program and the measure launcher"
    bench_compile floor "$here/floor.cpp"
    suite_args=(--bin-dir "$build" --soft-bin-dir "$build-soft")
    ;;
  nomen)
    echo "== building nomen (Release) in $build"
    bench_build "$build" "nomen nomen-gis nomen_sheets" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
    if [ -n "$before" ]; then
      echo "== building nomen of $before (Release) in $work/before"
      mkdir -p "$work/before-src"
      git -C "$root" archive "$before" | tar -x -C "$work/before-src"
      # Its GIS part too, where it has one (the short calls include a cover).
      targets=nomen
      grep -q nomen-gis "$work/before-src/nomen/cli/CMakeLists.txt" && targets="nomen nomen-gis"
      root="$work/before-src" bench_build "$work/before" "$targets" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
      suite_args+=(--before "$work/before/nomen/cli/nomen")
    fi
    echo "== building the floor programs and the measure launcher"
    bench_compile floor "$here/exact_floor.cpp"
    bench_compile stdio_floor "$here/floor.cpp"
    bench_compile proj_floor "$here/proj_floor.cpp" -lproj
    bench_compile library "$here/nomen_library.cpp" -I "$root/nomen/sheets/include" \
      "$build/nomen/sheets/libnomen_sheets.a"
    suite_args+=(--nomen "$build/nomen/cli/nomen" --stdio-floor "$work/stdio_floor"
                 --proj-floor "$work/proj_floor" --library "$work/library")
    ;;
esac
bench_compile measure "$here/measure.cpp"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/bench.py" "$suite" --floor "$work/floor" --measure "$work/measure" --work "$work" \
  "${suite_args[@]}" "${args[@]}"
