#!/bin/bash
# BlockingExchangesTest.sh: the game and the example game never call the exchanges that block the
# calling thread (GetURL, URLData, URLDataOld): a frame must not wait on the network; they use
# GetURLLater. The check also proves that it finds such a call.
#
# Usage: BlockingExchangesTest.sh SOURCE_DIR. Exit 0 when clean, 1 naming each offending line.
set -uo pipefail
src=${1:?usage: $0 SOURCE_DIR}
CALL='(^|[^A-Za-z0-9_])(GetURL|URLData|URLDataOld)[[:space:]]*\('

offenders() { grep -rnE --include='*.cpp' --include='*.h' --include='*.mm' "$CALL" "$@"; }

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'void F() { std::string s = GetURL("h", "p", ""); }\n' > "$probe/Offender.cpp"
printf 'void G() { GetURLLater("h", "p", "", "k", nullptr); std::string e = EscapeURLData("x"); }\n' > "$probe/Fine.cpp"
if [ "$(offenders "$probe" | wc -l)" != 1 ]; then
  echo "the check does not tell a blocking call from GetURLLater"
  exit 1
fi

found=$(offenders "$src/ZARNGame" "$src/examples")
if [ -n "$found" ]; then
  echo "blocking exchanges called by a game:"
  echo "$found"
  exit 1
fi
