#!/usr/bin/env bash
# Boots disk images under a PC BIOS (QEMU with SeaBIOS) before mbrinval, after
# it and after mbrvalid, and checks whether control reached the partition:
# - mbr.bin of syslinux-common, boot code that takes any boot indicator with
#   bit 7 set as bootable: after mbrinval it boots no system id below 80h, and
#   still boots every id from 80h up (byte 0 then holds the id);
# - exact80_mbr.asm, boot code that takes only 80h, as early DOS boot code
#   did: after mbrinval it boots no id at all.
# Usage: boot_test.sh MBRINVAL MBRVALID
set -euo pipefail
mbrinval=$1
mbrvalid=$2
here=$(cd "$(dirname "$0")" && pwd)
syslinux_mbr=/usr/lib/syslinux/mbr/mbr.bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nasm -f bin -o "$work/report_boot.bin" "$here/report_boot.asm"
nasm -f bin -o "$work/exact80_mbr.bin" "$here/exact80_mbr.asm"
accel=tcg
[ -w /dev/kvm ] && accel=kvm

# Prints "booted" or "stopped" for one image, with what the serial port got.
boot() {
  local image=$1 status=0
  timeout 60 qemu-system-i386 -accel "$accel" -display none -no-reboot -m 16 -nic none \
    -drive "file=$image,format=raw,if=ide" -serial "file:$image.serial" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -boot reboot-timeout=0 \
    2>"$image.qemu" || status=$?
  # The partition's boot sector ends QEMU with status 2 * 10h + 1.
  if [ "$status" -eq 33 ]; then echo booted; else echo "stopped"; fi
}

# An image of 4 MiB: the boot code in bytes 0 to 439, one bootable partition
# of the given system id made by sfdisk, and the reporting boot sector at the
# partition's start.
make_image() {
  local image=$1 code=$2 id=$3
  truncate -s 4M "$image"
  printf 'start=2048, size=4096, type=%s, bootable\n' "$id" | sfdisk -q "$image"
  dd if="$code" of="$image" bs=440 count=1 conv=notrunc status=none
  dd if="$work/report_boot.bin" of="$image" bs=512 seek=2048 conv=notrunc status=none
}

failures=0
printf '%-12s %-4s %-10s %-15s %-10s\n' "boot code" id before "after mbrinval" "after mbrvalid"
for code in syslinux exact80; do
  binary=$syslinux_mbr
  [ "$code" = exact80 ] && binary=$work/exact80_mbr.bin
  for id in 06 07 0c 83 a5 ee; do
    image=$work/$code-$id.img
    make_image "$image" "$binary" "$id"
    before=$(boot "$image")
    "$mbrinval" "$image" >/dev/null 2>&1
    invalidated=$(boot "$image")
    "$mbrvalid" "$image" >/dev/null
    validated=$(boot "$image")
    expected=stopped
    [ "$code" = syslinux ] && [ $((16#$id)) -ge $((16#80)) ] && expected=booted
    printf '%-12s %-4s %-10s %-15s %-10s' "$code" "${id^^}h" "$before" "$invalidated" "$validated"
    if [ "$before" != booted ] || [ "$invalidated" != "$expected" ] || [ "$validated" != booted ]; then
      printf '   expected booted, %s, booted; serial: %s' "$expected" "$(tr -d '\r\n' <"$image.serial")"
      failures=$((failures + 1))
    fi
    echo
  done
done
[ "$failures" -eq 0 ] || { echo "$failures boot sequences went otherwise"; exit 1; }
echo "all boot sequences as expected ($accel)"
