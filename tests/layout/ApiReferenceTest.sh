#!/bin/bash
# ApiReferenceTest.sh: the API reference builds from the installed headers with warnings as errors
# (every class, function and field a game can reach has its description), and the same run does
# fail on a header with an undocumented member.
#
# Usage: ApiReferenceTest.sh DOXYGEN DOXYFILE
set -uo pipefail

doxygen=$1 doxyfile=$2
work=$(mktemp -d "${WUMPLET_TEST_TMP:-/tmp}/api-reference.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail=0

# reference NAME [EXTRA-CONFIG-LINE...]: the configured reference into $work/NAME; its status.
reference() {
  local name=$1
  shift
  { cat "$doxyfile"; echo "OUTPUT_DIRECTORY = $work/$name"; printf '%s\n' "$@"; } >"$work/$name.cfg"
  "$doxygen" "$work/$name.cfg" >"$work/$name.log" 2>&1
}

if ! reference headers; then
  echo "FAIL: the reference of the installed headers has warnings:"
  cat "$work/headers.log"
  fail=1
fi
# A few members from each header a game includes, by name, on their pages, and the README's
# walk-through as the main page.
for row in "classZARNCore.html:Begin" "classZARNCore.html:PlaySFX" "classZARNCore.html:Checksum" \
           "classZARNCore.html:Tempstr" "ZARNVirtualKeys_8h.html:PadBinding" "ZARNFixedKeys_8h.html:KeySlotQuit" \
           "ZARNInputRecords_8h.html:PadPresent" "BlendModes_8h.html:BlendAdditive" "TextAlign_8h.html:AlignCentre" \
           "FontWidths_8h.html:fontw" "classZARNCore.html:JoyPressed" "classZARNCore.html:UseBuiltInFont" \
           "classZARNCore.html:HasFile" "ZARNKeyCodes_8h.html:KeySpace" "index.html:write your own game" \
           "index.html:Where the loaders look" "index.html:pkg-config --cflags --libs zarnframe"; do
  page=${row%%:*} member=${row#*:}
  if ! grep -q "$member" "$work/headers/html/$page" 2>/dev/null; then
    echo "FAIL: $member is missing from $page"
    fail=1
  fi
done

printf '%s\n' '/// @file' '/// A header with a hole.' '#pragma once' '/// A documented class.' \
  'class Holey {' 'public:' '    /// Documented.' '    int Kept;' '    int Forgotten(int x);' '};' >"$work/Holey.h"
if reference holey "INPUT += $work/Holey.h"; then
  echo "FAIL: an undocumented member passed the reference build"
  fail=1
elif ! grep -q "Forgotten" "$work/holey.log"; then
  echo "FAIL: the failing build does not name the undocumented member:"
  cat "$work/holey.log"
  fail=1
fi
[ $fail -eq 0 ] && echo "PASS: the reference documents every public member and fails on a missing one"
exit $fail
