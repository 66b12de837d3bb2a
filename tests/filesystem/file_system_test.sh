#!/usr/bin/env bash
# The writers change only partition tables: the boot sectors that Debian's own
# tools write for FAT12, FAT16, FAT32, NTFS and exFAT are refused even where
# their bytes 446 to 509 look like entries to change, and tables that sfdisk
# writes behind the boot code of syslinux, GRUB and the mbr package are changed.
# Usage: file_system_test.sh MBRINVAL MBRVALID MBRLIST
set -euo pipefail
mbrinval=$1
mbrvalid=$2
mbrlist=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# put IMAGE OFFSET BYTE...: stores bytes given in hex at OFFSET.
put() {
  local image=$1 offset=$2
  shift 2
  printf "$(printf '\\x%s' "$@")" | dd of="$image" bs=1 seek="$offset" conv=notrunc status=none
}

# What a file system leaves in bytes 446 to 509 is its boot code or message;
# here it is made to hold an active entry (for mbrinval) and an invalidated
# one (for mbrvalid), as some boot code's bytes do.
plant_entries() {
  put "$1" 446 80 01 01 00 06
  put "$1" 462 07 01 01 00 80
}

expect_refusal() {
  local program=$1 image=$2 kind=$3 reason=$4 name
  name=$(basename "$program")
  cp "$image" "$work/try.img"
  local status=0
  "$program" "$work/try.img" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$kind, $name: status $status, not 1"
  [ "$(cat "$work/out")" = "Boot record is not a partition table - nothing written" ] ||
    fail "$kind, $name: standard output: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$name: $work/try.img: $reason" ] ||
    fail "$kind, $name: standard error: $(cat "$work/err")"
  cmp -s "$image" "$work/try.img" || fail "$kind, $name: the image changed"
}

make_file_system() {
  local kind=$1 image=$work/$1.img
  case $kind in
    fat12) truncate -s 1440K "$image"; mkfs.fat -F 12 "$image" >/dev/null ;;
    fat16) truncate -s 32M "$image"; mkfs.fat -F 16 "$image" >/dev/null ;;
    fat32) truncate -s 64M "$image"; mkfs.fat -F 32 "$image" >/dev/null ;;
    ntfs) truncate -s 16M "$image"; mkntfs -F -q -Q "$image" >/dev/null 2>&1 ;;
    exfat) truncate -s 16M "$image"; mkfs.exfat "$image" >/dev/null ;;
  esac
  echo "$image"
}

for kind in fat12 fat16 fat32 ntfs exfat; do
  image=$(make_file_system "$kind")
  case $kind in
    fat*) reason="a FAT file system boot sector" json=fat ;;
    ntfs) reason="an NTFS boot sector" json=ntfs ;;
    exfat) reason="an exFAT boot sector" json=exfat ;;
  esac
  # Untouched, these sectors need no change: nothing to do, nothing written.
  cp "$image" "$work/try.img"
  "$mbrinval" "$work/try.img" >/dev/null && "$mbrvalid" "$work/try.img" >/dev/null ||
    fail "$kind: nothing to do is no failure"
  cmp -s "$image" "$work/try.img" || fail "$kind: the untouched image changed"
  plant_entries "$image"
  expect_refusal "$mbrinval" "$image" "$kind" "$reason"
  expect_refusal "$mbrvalid" "$image" "$kind" "$reason"
  found=$("$mbrlist" --json "$image" | jq -r .filesystem 2>/dev/null || echo "no field")
  [ "$found" = "$json" ] || fail "$kind: mbrlist --json says filesystem $found"
  echo "$kind: refused"
done

# Partition tables behind the boot code that Debian ships: each is changed, in
# bytes 446 and 450 only, and given back.
table_image() {
  local image=$work/$1.img
  truncate -s 8M "$image"
  printf 'start=2048, size=4096, type=7, bootable\n' | sfdisk -q "$image"
  echo "$image"
}
for code in syslinux grub mbr; do
  image=$(table_image "$code")
  case $code in
    syslinux) dd if=/usr/lib/syslinux/mbr/mbr.bin of="$image" bs=440 count=1 conv=notrunc status=none ;;
    grub) dd if=/usr/lib/grub/i386-pc/boot.img of="$image" bs=440 count=1 conv=notrunc status=none ;;
    mbr) install-mbr "$image" ;;
  esac
  cp "$image" "$work/before.img"
  [ "$("$mbrinval" "$image")" = "All bootable partitions have been invalidated" ] ||
    fail "$code: mbrinval did not invalidate"
  changed=$( (cmp -l "$work/before.img" "$image" || true) | awk '{ print $1 - 1 }' | tr '\n' ' ')
  [ "$changed" = "446 450 " ] || fail "$code: bytes changed: $changed"
  [ "$("$mbrvalid" "$image")" = "All bootable partitions have been re-validated" ] ||
    fail "$code: mbrvalid did not re-validate"
  cmp -s "$work/before.img" "$image" || fail "$code: not given back"
  [ "$("$mbrlist" --json "$image" | jq -r .filesystem 2>/dev/null || echo "no field")" = null ] ||
    fail "$code: mbrlist --json takes it for a file system"
  echo "$code: changed and given back"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all boot sectors as expected"
