#!/usr/bin/env bash
# Drives the bash completion as bash does: options of each program, a new
# FILE after --backup (folders only: the file must not exist), and files and
# block devices for DEVICE (no partition for the writers, which refuse them).
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
source "$1"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch disk.img disk2.img notes.txt && mkdir images

# complete LINE: what bash offers for the last word of LINE.
complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    [[ ${#COMPREPLY[@]} -gt 0 ]] && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
}

expect() {  # LINE EXPECTED
    local got
    got=$(complete_line "$1")
    if [[ $got != "$2" ]]; then
        echo "completing '$1': got '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

for program in mbrlist mbrinval mbrvalid mbrtrace; do
    complete -p "$program" >/dev/null || { echo "no completion for $program"; failures=$((failures + 1)); }
done
expect "mbrlist --" "--help --json --raw --version "
expect "mbrlist -" "--help --json --raw --version -J -V -h -r "
expect "mbrinval --" "--backup= --dry-run --help --json --strict --uefi --version "
expect "mbrvalid --" "--backup= --dry-run --help --json --version "
expect "mbrvalid -" "--backup= --dry-run --help --json --version -J -V -b -h -n "
expect "mbrvalid --b" "--backup= "
expect "mbrtrace --" "--exit-status --explain --help --json --version "
expect "mbrtrace --e" "--exit-status --explain "
expect "mbrtrace --ex" "--exit-status --explain "
expect "mbrtrace --exi" "--exit-status "
expect "mbrlist d" "disk.img disk2.img "
# After -b, the folders a new file may go in, and no existing file.
expect "mbrinval --backup " "images "
expect "mbrvalid -b " "images "
expect "mbrinval -b no" ""
expect "mbrinval -b im" "images "
expect "mbrvalid disk2" "disk2.img "
# Block devices under /dev, and none of the character devices beside them.
devices=$(for name in /dev/*; do [[ -b $name ]] && echo "$name"; done | sort | tr '\n' ' ')
expect "mbrlist /dev/nul" ""
if [[ -n $devices ]]; then
    got=$(complete_line "mbrlist ")
    [[ $got == *"$devices"* ]] || { echo "block devices missing: got '$got'"; failures=$((failures + 1)); }
fi
# Block device nodes made here, of numbers that a sysfs tree of the test's
# own calls a partition and a whole disk: the writers are offered the disk.
mkdir -p "$work/sys/dev/block/259:77" "$work/sys/dev/block/259:78"
touch "$work/sys/dev/block/259:77/partition"
if mknod node-part b 259 77 2>/dev/null && mknod node-whole b 259 78 2>/dev/null; then
    _mbrtools_sys=$work/sys
    expect "mbrinval node-" "node-whole "
    expect "mbrvalid node-" "node-whole "
    expect "mbrlist node-" "node-part node-whole "
    expect "mbrtrace node-" "node-part node-whole "
    _mbrtools_sys=/sys
else
    echo "completion test: cannot make device nodes here; the partition cases are skipped"
fi
[[ $failures -eq 0 ]] && echo "completion test passed"
exit $((failures > 0))
