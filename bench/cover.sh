#!/usr/bin/env bash
# Speed and memory benchmark of `nomen cover`.
#
# Builds nomen (Release), writes the benchmark's areas and tracks
# (cover_shapes.py), and times covers of them at 1:100,000 to 1:2,000, the
# tracks beside a Python + shapely script doing the same (cover_shapely.py,
# run by /usr/bin/python3), and a large box's first line and memory. See
# bench/README.md.
#
# Usage: bench/cover.sh [--rounds R] [--before OLD_NOMEN [--limit SECONDS]]
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_TMP
# (scratch space, default $TMPDIR or /tmp; about 200 MB), CXX.
# Exit status: 0 all targets met, 1 a target missed, 2 a run failed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"

echo "== building nomen (Release) in $build"
bench_build "$build" "nomen" -DNOMEN_TOOL=ON -DNOMEN_SOFT_EXTENDED=OFF
/usr/bin/python3 -c "import shapely" 2>/dev/null ||
  { echo "cover.sh needs Debian's python3-shapely for /usr/bin/python3 (apt-get install python3-shapely)"; exit 2; }
echo
python3 "$here/cover_bench.py" --nomen "$build/nomen/cli/nomen" --work "$work" "$@" || exit $?
