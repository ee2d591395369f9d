# Steps the benchmark scripts share; sourced by run.sh (and any script of
# its own beside it), which sets `here` (this folder) first and passes its
# arguments on.

# --help: the calling script's leading comment.
case "${1:-}" in
  -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
esac

root="$(cd "$here/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4

# bench_build DIR "TARGETS" [CMAKE OPTIONS...]: a Release build of the
# targets in DIR, its logs shown only when it fails (exit status 2).
bench_build() {
  local dir=$1 targets=$2
  shift 2
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF "$@" >"$dir/bench-configure.log" 2>&1 ||
    { cat "$dir/bench-configure.log"; exit 2; }
  # shellcheck disable=SC2086  # the targets are words
  cmake --build "$dir" -j "$jobs" --target $targets >"$dir/bench-build.log" 2>&1 ||
    { tail -40 "$dir/bench-build.log"; exit 2; }
}

# The scratch folder of this run, removed at its end.
work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/nomen-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# bench_compile NAME SOURCE... [FLAGS...]: a helper program in the scratch folder.
bench_compile() {
  local name=$1
  shift
  "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -o "$work/$name" "$@"
}
