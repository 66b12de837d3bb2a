#!/usr/bin/env bash
# The manual pages render without a single warning from groff or mandoc.
set -euo pipefail
man_dir=$1
failed=0
for page in "$man_dir"/*.8; do
  warnings=$( { groff -ww -z -man "$page"; mandoc -T lint -W warning "$page"; } 2>&1 || true)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; failed=1
  fi
  if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS'; then
    echo "$page: man -l does not render it"; failed=1
  fi
  # Where to send a bug, before SEE ALSO as the man pages of util-linux have it.
  sections=$(grep -E '^\.SH' "$page" | tr '\n' ' ')
  if [[ $sections != *'.SH REPORTING BUGS .SH SEE ALSO'* ]]; then
    echo "$page: no REPORTING BUGS section just before SEE ALSO"; failed=1
  fi
done
exit $failed
