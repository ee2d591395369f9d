#!/usr/bin/env bash
# Load on `nomen serve`: wrk against the point and grid endpoints, and
# against a small static file of the page as the HTTP floor, with the
# server's memory sampled around each run and its answers checked against
# the command line before and after the load; first, the peak memory of one
# large (streamed) answer.
#
#     bench/serve_load.sh [NOMEN] [--connections 64] [--seconds 30] [--threads 4]
#
# NOMEN defaults to build-bench-serve/nomen/cli/nomen, built here (Release,
# tests off) when missing. Needs wrk (Debian: wrk) and curl. Prints a
# Markdown table of requests per second and p99 latency, each also as a
# ratio to the floor; exit status 1 when a run had an error or a non-2xx
# answer, or an answer differs from the command line's.
set -euo pipefail
cd "$(dirname "$0")/.."

nomen=""
connections=64
seconds=30
threads=4
while [ $# -gt 0 ]; do
  case "$1" in
    --connections) connections=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    -*) echo "usage: $0 [NOMEN] [--connections N] [--seconds S] [--threads T]" >&2; exit 2 ;;
    *) nomen=$1; shift ;;
  esac
done
for tool in wrk curl; do
  command -v "$tool" > /dev/null || { echo "$0: $tool not found (Debian: $tool)" >&2; exit 2; }
done
if [ -z "$nomen" ]; then
  nomen=build-bench-serve/nomen/cli/nomen
  if [ ! -x "$nomen" ]; then
    cmake -S . -B build-bench-serve -DCMAKE_BUILD_TYPE=Release -DNOMEN_TESTS=OFF > /dev/null
    cmake --build build-bench-serve -j "$(nproc)" --target nomen > /dev/null
  fi
fi

work=$(mktemp -d)
"$nomen" serve --listen 127.0.0.1:0 > "$work/out" 2> "$work/err" &
server=$!
trap 'kill -INT $server 2> /dev/null || true; wait $server 2> /dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q http "$work/out" && break; sleep 0.05; done
base=$(grep -o 'http://[^ ]*/' "$work/out")

point="api/sheet?lon=37.6173&lat=55.7558&datum=wgs84"
grid="api/sheets?bbox=36.9,55.3,38.3,56.2&scale=100000"
floor="style.css"
rss() { awk '/^VmRSS/ {print $2}' "/proc/$server/status"; }

# The answers before the load: the point's names are the command line's.
curl -sf "$base$point" > "$work/point.json"
curl -sf "$base$grid" > "$work/grid.json"
status=0
"$nomen" sheet 37.6173 55.7558 --datum wgs84 --format jsonl > "$work/cli.json"
python3 - "$work/point.json" "$work/cli.json" <<'EOF' || status=1
import json, sys
served = json.load(open(sys.argv[1]))
cli = json.load(open(sys.argv[2]))
differ = [s["scale"] for s in served["sheets"] if s["names"]["cyrillic"] != cli["sheet_%d" % s["scale"]]]
if differ:
    sys.exit("the served names differ from the command line's at " + str(differ))
EOF

declare -A rps p99
echo "server: $base, wrk -t$threads -c$connections -d${seconds}s; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "RSS at start: $(rss) kB"
# A large answer is streamed, not held: the cover of 30–54° E, 50–60° N at
# 1:2,000 as CSV (3.3 million sheets), and the server's peak memory
# before and after it.
hwm() { awk '/^VmHWM/ {print $2}' "/proc/$server/status"; }
area='{"type":"Polygon","coordinates":[[[30,50],[54,50],[54,60],[30,60],[30,50]]]}'
peak=$(hwm)
start=$(date +%s.%N)
read -r lines bytes < <(curl -sf --data-binary "$area" "${base}api/cover?scale=2000&format=csv" | wc -lc)
echo "a large answer: $((lines - 1)) sheets, $bytes bytes of CSV in" \
     "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s; peak memory $peak kB before," \
     "$(hwm) kB after"
# A warm-up on every endpoint: each of the server's threads makes its PROJ
# objects on its first request; after that the memory must stay flat.
for path in "$floor" "$point" "$grid"; do
  wrk -t"$threads" -c"$connections" -d3s "$base$path" > /dev/null
done
echo "RSS after the warm-up: $(rss) kB"
for name in floor point grid; do
  path=${!name}
  wrk -t"$threads" -c"$connections" -d"$seconds"s --latency "$base$path" > "$work/$name.wrk"
  rps[$name]=$(awk '/^Requests\/sec/ {print $2}' "$work/$name.wrk")
  p99[$name]=$(awk '$1 == "99%" {print $2}' "$work/$name.wrk")
  errors=$(grep -E 'Socket errors|Non-2xx' "$work/$name.wrk" || true)
  if [ -n "$errors" ]; then echo "$name: $errors"; status=1; fi
  echo "$name: $(awk '/requests in/ {print $1}' "$work/$name.wrk") requests, RSS after: $(rss) kB"
done

# The answers after the load: byte for byte those before it.
curl -sf "$base$point" | cmp -s - "$work/point.json" || { echo "the point's answer changed under load"; status=1; }
curl -sf "$base$grid" | cmp -s - "$work/grid.json" || { echo "the grid's answer changed under load"; status=1; }

# wrk's latencies carry their unit (us, ms, s): in ms for the ratio.
ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /[^m]s$/) n *= 1000; print n }'; }
echo
echo "| endpoint | requests/s | × floor | p99 | × floor |"
echo "|---|---:|---:|---:|---:|"
for name in floor point grid; do
  echo "| $name (/${!name}) | ${rps[$name]} | $(awk -v a="${rps[$name]}" -v b="${rps[floor]}" 'BEGIN {printf "%.2f", a / b}') |" \
       "${p99[$name]} | $(awk -v a="$(ms "${p99[$name]}")" -v b="$(ms "${p99[floor]}")" 'BEGIN {printf "%.1f", a / b}') |"
done
exit $status
