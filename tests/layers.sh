#!/bin/sh
# The layers of the two programs, checked on the sources and the built
# libraries:
#   numeric <- console <- console/posix
#                      <- nomenclature <- geographic, rectangular
# 1. No file includes a header of a folder above its own (or of a sibling).
# 2. Only console/posix includes operating-system headers.
# 3. The libraries below console/posix reference no system function: their
#    undefined symbols name none of the calls the terminal and the printer
#    device make.
# Usage: layers.sh SOURCE_DIR LIBRARY...
set -eu
src=$1
shift
fail=0

# The folders each folder may include from (its own included).
allowed() {
  case $1 in
    numeric) echo "numeric" ;;
    console) echo "numeric console" ;;
    console/posix) echo "numeric console console/posix" ;;
    nomenclature) echo "numeric console nomenclature" ;;
    geographic) echo "numeric console nomenclature geographic console/posix" ;;
    rectangular) echo "numeric console nomenclature rectangular console/posix" ;;
  esac
}

for dir in numeric console console/posix nomenclature geographic rectangular; do
  for f in "$src/$dir"/*.h "$src/$dir"/*.cpp; do
    [ -e "$f" ] || continue
    case $f in *_test.cpp) continue ;; esac
    # The programs' mains alone open the process's console.
    case $f in */main.cpp) ok="$(allowed "$dir")" ;; *) ok="$(allowed "$dir" | sed 's| console/posix||')" ;; esac
    [ "$dir" = console/posix ] && ok="$(allowed "$dir")"
    for inc in $(sed -n 's/^#include "\(.*\)\/[^/]*"$/\1/p' "$f"); do
      case " $ok " in
        *" $inc "*) ;;
        *) echo "layers: ${f#$src/} includes from $inc/"; fail=1 ;;
      esac
    done
    if [ "$dir" != console/posix ] &&
       grep -En '^#include <(unistd|fcntl|termios|poll|signal|pty|sys/[a-z]+)\.h>' "$f"; then
      echo "layers: ${f#$src/} includes an operating-system header"
      fail=1
    fi
  done
done

calls='open|read|write|close|poll|ioctl|isatty|tcgetattr|tcsetattr|tcflush|sigaction|signal|raise|kill|sigprocmask|fork|execv|execve|execvp|pipe|dup2'
for lib in "$@"; do
  found=$(nm -u "$lib" | awk '{print $NF}' | grep -Ex "($calls)(@.*)?" | sort -u || true)
  if [ -n "$found" ]; then
    echo "layers: $(basename "$lib") calls" $found
    fail=1
  fi
done

[ $fail = 0 ] && echo "layers: include graph and system calls as they should be"
exit $fail
