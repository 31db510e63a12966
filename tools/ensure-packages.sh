#!/bin/bash
# ensure-packages.sh: installs the Debian packages named in its arguments that are missing.
#
# run.sh and test.sh share it so both ask once and speak alike: as root it runs apt-get (one
# update, then one install); otherwise it prints the exact line to run and fails.
set -uo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
apt-get update || exit 1
DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
