#!/usr/bin/env bash
# Speed benchmark of nomen beside the batch suite of run.sh: every batch
# format, grid coordinates and short calls, each against the least work
# that writes the same bytes.
#
# Builds nomen (Release), the floor programs and the measure launcher,
# writes files of random points, and times nomen's CSV at 1:25,000 and at
# every scale, JSON lines and GeoJSON at 1:25,000, `nomen grid` and
# `nomen sheet --grid` beside cs2cs, each with its floor and the copy limit
# beside it; then the CSV runs with ten times the points to show that
# memory stays flat; short calls beside /bin/true; and, on the first file,
# the sheet library's own share of the work. See bench/README.md
# ("nomen speed").
#
# Usage: bench/nomen_speed.sh [--before REV] [--points N] [--factor F] [--runs R] [--starts S] [--seed S]
#   --before REV   also build nomen of the commit REV and run it beside this
#                  one in the same rounds (its ratio, and whether its bytes
#                  are the same)
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space for the point and output files, default $TMPDIR or /tmp;
# 10x at the default 1000000 points needs about 5 GB there), CXX.
# Exit status: 0 all targets met, 1 a target missed, 2 a run failed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

before=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

echo "== building nomen (Release) in $build"
bench_build "$build" "nomen nomen-gis nomen_sheets" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
before_args=()
if [ -n "$before" ]; then
  echo "== building nomen of $before (Release) in $work/before"
  mkdir -p "$work/before-src"
  git -C "$root" archive "$before" | tar -x -C "$work/before-src"
  root="$work/before-src" bench_build "$work/before" "nomen" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
  before_args=(--before "$work/before/nomen/cli/nomen")
fi

echo "== building the floor programs and the measure launcher"
bench_compile floor "$here/exact_floor.cpp"
bench_compile stdio_floor "$here/floor.cpp"
bench_compile measure "$here/measure.cpp"
bench_compile library "$here/nomen_library.cpp" -I "$root/nomen/sheets/include" "$build/nomen/sheets/libnomen_sheets.a"

echo "== compiler: $("${CXX:-c++}" --version | head -1)"
echo
python3 "$here/nomen_speed.py" --nomen "$build/nomen/cli/nomen" --floor "$work/floor" \
  --stdio-floor "$work/stdio_floor" --measure "$work/measure" --library "$work/library" --work "$work" \
  "${before_args[@]}" "${args[@]}"
