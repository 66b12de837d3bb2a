#!/usr/bin/env bash
# The start-up of a DOS program up to cpu_is_386, where the processor check
# decides, is 8086 code only: no operand- or address-size prefix, no 0Fh
# opcode, no FS or GS, and none of the instructions that the 80186 or 80286
# added. The check is shown to catch the 386 instruction just past that point.
# Usage: startup_8086_test.sh PROGRAM.ELF
set -euo pipefail
elf=$1

address_of() {
  nm "$elf" | awk -v name="$1" '$3 == name { print "0x" $1 }'
}

# Prints the instructions from start to stop that an 8086 would not run.
non_8086() {
  objdump -d -m i8086 --start-address="$1" --stop-address="$2" "$elf" |
    awk -F'\t' '
      /^ *[0-9a-f]+:\t/ && NF >= 3 {
        split($2, bytes, " ")
        first = bytes[1]
        if (first ~ /^(66|67|0f|64|65|60|61|62|63|68|69|6a|6b|6c|6d|6e|6f|c0|c1|c8|c9)$/)
          print
        count++
      }
      END { if (count < 10) print "only " count " instructions decoded" }'
}

start=$(address_of _start)
decided=$(address_of cpu_is_386)
[ -n "$start" ] && [ -n "$decided" ] || { echo "no _start or cpu_is_386 in $elf"; exit 1; }

found=$(non_8086 "$start" "$decided")
if [ -n "$found" ]; then
  echo "instructions an 8086 does not run before the processor check decides:"
  echo "$found"
  exit 1
fi
if [ -z "$(non_8086 "$start" "$(printf '0x%x' $((decided + 16)))")" ]; then
  echo "the check finds no 386 instruction past cpu_is_386: it checks nothing"
  exit 1
fi
echo "8086 code only from _start to cpu_is_386 ($start to $decided)"
