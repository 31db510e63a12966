#!/bin/bash
# core-includes.sh: proves that the core reaches the platform only through its public headers.
# The compiler lists every header each file pulls in, directly or through other headers; any that
# lies in the back end's folder (Glfw3/) or belongs to a library only the back end may use is named.
#
# Usage: core-includes.sh CXX [COMPILER FLAG...] -- FILE...
# Exit 0 when every file is clean, 1 with one line per offending header (or a file that does not
# compile, since then nothing was proved), 2 on wrong usage.
set -uo pipefail

BACK_END_HEADER='(^|/)Glfw3/'
LIBRARY_HEADERS='/(GLFW|GL|AL|OpenAL|stb)/|lodepng'

[ $# -ge 1 ] || { echo "usage: $0 CXX [FLAG...] -- FILE..." >&2; exit 2; }
cxx=$1
shift
flags=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  flags+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "core-includes: no files to check" >&2; exit 2; }
shift

status=0
for file in "$@"; do
  deps=$("$cxx" -std=c++17 -x c++ -M "${flags[@]}" "$file" 2>&1) || {
    echo "$file: does not compile: ${deps%%$'\n'*}"
    status=1
    continue
  }
  # The dependency list is one make rule: a target, a colon, the file itself, then the headers,
  # split by spaces and backslash-newlines.
  read -ra paths <<<"$(sed -e 's/^[^:]*://' -e 's/\\$//' <<<"$deps" | tr '\n' ' ')"
  for header in "${paths[@]:1}"; do
    if [[ "$header" =~ $BACK_END_HEADER || "$header" =~ $LIBRARY_HEADERS ]]; then
      echo "$file: includes $header"
      status=1
    fi
  done
done
exit $status
