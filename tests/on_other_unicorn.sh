#!/usr/bin/env bash
# Runs a command with Debian 13's Unicorn (2.1) in place of this system's,
# which the programs and tests were built against: the library keeps its
# interface, and the trace must answer alike on both. Checks that the command
# really loads it there; without it (scripts/install-deps fetches it), skips.
# Usage: on_other_unicorn.sh LIBRARY_DIR PROGRAM [ARGUMENT...]
set -euo pipefail
dir=$1
shift
if [ ! -e "$dir/libunicorn.so.2" ]; then
  echo "no Unicorn 2.1 in $dir (scripts/install-deps test fetches it): skipped"
  exit 77
fi
export LD_LIBRARY_PATH=$dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
libraries=$(ldd "$1")
grep -q " $dir/libunicorn.so.2 " <<<"$libraries" ||
  { echo "$1 does not load $dir/libunicorn.so.2:"; echo "$libraries"; exit 1; }
exec "$@"
