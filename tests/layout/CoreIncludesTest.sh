#!/bin/bash
# CoreIncludesTest.sh: the core and the public headers never reach into the GLFW back end, and the
# check that says so does catch a file that does.
#
# Usage: CoreIncludesTest.sh CXX SOURCE_DIR GENERATED_DIR
set -uo pipefail

cxx=$1 src=$2 generated=$3
check="$src/tools/core-includes.sh"
fixtures=$(mktemp -d "${WUMPLET_TEST_TMP:-/tmp}/core-includes.XXXXXX")
trap 'rm -rf -- "$fixtures"' EXIT

# fixture NAME LINE...: a source file in the fixture folder made of the given lines.
fixture() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$fixtures/$name"
}
fixture Bridge.h '#pragma once' '#include "Glfw3/Internals.h"'
fixture Direct.cpp '#include "ZARNCore.h"' '#include "Glfw3/Internals.h"'
fixture Indirect.cpp '#include "ZARNCore.h"' '#include "Bridge.h"'
fixture Audio.cpp '#include <AL/al.h>'
fixture Windowing.cpp '#include <GLFW/glfw3.h>'
fixture Trim.cpp '#include "Glfw3/Trim.h"'
fixture Public.cpp '#include "ZARNCore.h"' '#include "ZARN_glfw3.h"' '#include "ZARNSeams.h"'
fixture Broken.cpp '#include "NoSuchHeader.h"'

includes=(-I"$src/ZARNFrame/ZARNCore" -I"$generated" -I"$fixtures")
core=("$src"/ZARNFrame/ZARNCore/Core/*.cpp "$src"/ZARNFrame/ZARNCore/Core/*.h "$src"/ZARNFrame/ZARNCore/*.h)
f=$fixtures

passed=0 failed=0
# expect WHAT STATUS TEXT [FLAG...] -- FILE...: the check ends with STATUS and, when TEXT is not
# empty, says TEXT.
expect() {
  local what=$1 status=$2 text=$3
  shift 3
  local out rc
  out=$("$check" "$cxx" "${includes[@]}" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$status" ] || { [ -n "$text" ] && [[ "$out" != *"$text"* ]]; }; then
    echo "FAILED: $what: status $rc (expected $status), output:"
    echo "$out"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

#      what                                    status  says                      flags and files
expect "the core as built for Linux"           0 ""                              -- "${core[@]}"
expect "the core as built for the mac shell"   0 ""                              -DZARN_MAC_SHELL=1 -- "${core[@]}"
expect "the public headers alone"              0 ""                              -- "$f/Public.cpp"
expect "the private header, named"             1 "Direct.cpp: includes"          -- "$f/Public.cpp" "$f/Direct.cpp"
expect "the private header, through another"   1 "Glfw3/Internals.h"             -- "$f/Indirect.cpp"
expect "another back-end header"               1 "Glfw3/Trim.h"                  -- "$f/Trim.cpp"
expect "the audio library"                     1 "AL/al.h"                       -- "$f/Audio.cpp"
expect "the windowing library"                 1 "GLFW/glfw3.h"                  -- "$f/Windowing.cpp"
expect "a file that does not compile"          1 "Broken.cpp: does not compile"  -- "$f/Broken.cpp"
expect "no files at all"                       2 ""                              --

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
