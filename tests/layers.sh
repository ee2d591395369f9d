#!/bin/sh
# The layers of both homes, checked on the sources and the built binaries.
#
# The old programs:
#   numeric <- console <- console/posix
#                      <- nomenclature <- geographic, rectangular
# 1. No file includes a header of a folder above its own (or of a sibling).
# 2. Only console/posix includes operating-system headers.
# 3. The libraries below console/posix reference no system function: their
#    undefined symbols name none of the calls the terminal and the printer
#    device make.
# 4. Nothing of the old programs (their tests and fuzzers included)
#    includes nomen.
#
# nomen:
#   cli and the later front ends <- geodesy (PROJ), gis (GDAL) <- sheets
# 5. sheets includes nothing of the others, nor PROJ, GDAL or a front end's
#    libraries; geodesy and gis include sheets and their own library only
#    (PROJ only in geodesy, GDAL only in gis); the front ends include any
#    of them.
# 6. Nothing of nomen includes the old programs' code, but for the linear
#    rule's header (rectangular/linear_rule.h), which nomen links on
#    purpose; its tests (and their *_test.h helpers) may share the old
#    side's process runner
#    (tests/process.h).
# 7. The nomen executable holds none of the console: no key decoder, line
#    editor, prompted input, screen or console output, and no statement
#    runner.
#
# Usage: layers.sh SOURCE_DIR [--nomen NOMEN_EXECUTABLE] LIBRARY...
set -eu
src=$1
shift
nomen_exe=
if [ "${1:-}" = --nomen ]; then
  nomen_exe=$2
  shift 2
fi
fail=0

# The includes of a file: the path inside <> or "" of every #include line.
includes() { sed -n 's/^#include [<"]\([^">]*\)[">].*$/\1/p' "$1"; }

# The folders each old folder may include from (its own included).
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

for f in $(find "$src/numeric" "$src/console" "$src/nomenclature" "$src/geographic" "$src/rectangular" \
             "$src/tests" "$src/fuzz" -name '*.h' -o -name '*.cpp'); do
  for inc in $(includes "$f"); do
    case $inc in
      nomen/* | sheets/* | geodesy/* | gis/* | cli/*) echo "layers: ${f#$src/} includes nomen's $inc"; fail=1 ;;
    esac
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

# nomen's layer of an include, as written (<...> or "..."), as seen from
# nomen: own (a quoted header without a folder: the file's folder's own),
# sheets, geodesy, gis, proj, gdal, front (a front end's own libraries),
# old (the old programs), linear (the linear rule's header), runner (the
# tests' process runner), system (anything else: the standard library and
# the system).
layer() {
  case $1 in
    \"*/*\") ;;
    \"*\") echo own; return ;;
  esac
  inc=${1#?}
  inc=${inc%?}
  case $inc in
    nomen/sheets.h | nomen/error.h | sheets/*) echo sheets ;;
    nomen/geodesy.h) echo geodesy ;;
    nomen/gis.h) echo gis ;;
    proj.h | proj_*.h) echo proj ;;
    gdal*.h | ogr*.h | cpl_*.h) echo gdal ;;
    # A front end's own libraries, and any other header of nomen's, which
    # only the front ends may include until a layer below is given it.
    CLI/* | nlohmann/* | httplib.h | pybind11/* | nomen/*) echo front ;;
    rectangular/linear_rule.h) echo linear ;;
    tests/process.h) echo runner ;;
    numeric/* | console/* | nomenclature/* | geographic/* | rectangular/*) echo old ;;
    *) echo system ;;
  esac
}
# The layers a folder of nomen may include (beside its own headers and the
# system's).
nomen_allowed() {
  case $1 in
    sheets) echo "sheets" ;;
    geodesy) echo "sheets geodesy proj" ;;
    gis) echo "sheets gis gdal" ;;
    *) echo "sheets geodesy gis front linear" ;;
  esac
}

for dir in "$src"/nomen/*/; do
  name=$(basename "$dir")
  case $name in cmake | man) continue ;; esac
  ok="own system $(nomen_allowed "$name")"
  for f in $(find "$dir" -name '*.h' -o -name '*.cpp'); do
    file_ok=$ok
    case $f in *_test.cpp | *_test.h | */consumer/*) file_ok="$ok runner" ;; esac
    for inc in $(sed -n 's/^#include \([<"][^">]*[">]\).*$/\1/p' "$f"); do
      l=$(layer "$inc")
      case " $file_ok " in
        *" $l "*) ;;
        *) echo "layers: ${f#$src/} includes $inc ($l), which nomen/$name may not"; fail=1 ;;
      esac
    done
  done
done

if [ -n "$nomen_exe" ]; then
  console='nomen::(KeyDecoder|KeyboardInput|KeyboardWatch|LineState|LineView|LineReader|TerminalLineReader|RedirectedLineReader|RedirectedKeys|PrinterEcho|PromptedInput|Console|Screen|WindowView|Program|Statement|Termination)::|nomen::(apply|edit_line|function_key_labels|run_program|code_address|error_report|repaint_if_asked)\('
  found=$(nm -C --defined-only "$nomen_exe" | grep -E "$console" | head -5 || true)
  if [ -n "$found" ]; then
    echo "layers: $(basename "$nomen_exe") holds the console's code:"
    echo "$found"
    fail=1
  fi
fi

[ $fail = 0 ] && echo "layers: include graph, system calls and the nomen executable as they should be"
exit $fail
