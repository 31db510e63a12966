#!/bin/sh
# tidy-reference.sh: makes Doxygen's HTML reference a set of plain pages. Its scripts only fold
# tables that are open anyway, and a bundled copy of jQuery in a Debian package is a library
# copied in; so the scripts and the tags that load them go.
#
# Usage: tidy-reference.sh HTML_FOLDER
set -eu
html=$1
rm -f "$html/jquery.js" "$html/dynsections.js" "$html/menudata.js"
sed -i -e '/<script type="text\/javascript" src="jquery\.js"><\/script>/d' \
       -e '/<script type="text\/javascript" src="dynsections\.js"><\/script>/d' "$html"/*.html
if grep -l 'src="[a-z]*\.js"' "$html"/*.html; then
  echo "tidy-reference.sh: a page still loads a script" >&2
  exit 1
fi
