#!/usr/bin/env bash
# Boots disks with EFI system partitions under UEFI (QEMU with OVMF, Debian's
# ovmf) before mbrinval, after it and after mbrvalid, and checks every boot
# against what mbrtrace's UEFI view says of the same image, and against what
# the firmware is known to do.
# Each FAT file system holds a loader of our own: GRUB's x86_64-efi image made
# by grub-mkimage with a configuration built in that writes N to the exit
# port (isa-debug-exit at F4h), N the number of its partition, so that QEMU
# ends with status 2N+1 and the boot says which partition's loader ran.
# The disks:
# - mbr-esp-active  MBR, partition 1 an EFI system partition (EFh) marked
#                   bootable, \EFI\BOOT\BOOTX64.EFI: mbrinval swaps it, the
#                   firmware then reads system id 80h and mounts it all the same;
# - mbr-esp         the same, not marked bootable: mbrinval has nothing to do;
# - mbr-entry-only  the same as mbr-esp-active with the loader only at
#                   \EFI\test\loader.efi, which only a boot entry names;
# - mbr-fat         partition 1 a FAT32 partition (0Ch), marked bootable,
#                   with the removable-media path: no EFI system partition;
# - mbr-two         partition 1 FAT (0Ch) and partition 2 an ESP marked
#                   bootable, each with the removable-media path;
# - gpt             GUID partition table, GUID partition 1 an ESP, the
#                   protective entry not bootable (as sfdisk makes it);
# - gpt-active      the same with the protective entry marked bootable:
#                   mbrinval swaps it, and the firmware no longer sees the GPT;
# - gpt-entry-only  the same as gpt with the loader only at \EFI\test\loader.efi;
# - hybrid          a hybrid MBR: the protective entry over sectors 1 to 2047
#                   and entry 2 a bootable copy of the ESP (EFh).
# The firmware's answer is decided by the guest's virtual time, never by the
# wall clock: QEMU runs with TCG and a fixed instruction rate (-icount), its
# clock follows the guest's time, and the test asks it over QMP for that time
# (virtual_time_qemu.sh); a boot that has not ended QEMU after $stop_after
# virtual seconds has stopped (the firmware then waits in its shell or
# menus). A boot that outlives the wall-clock limit is undecided, and fails.
# Usage: uefi_boot_test.sh MBRINVAL MBRVALID MBRTRACE
set -euo pipefail
mbrinval=$1
mbrvalid=$2
mbrtrace=$3
ovmf=/usr/share/OVMF
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1

. "$(dirname "$0")/virtual_time_qemu.sh"
# OVMF starts the loader of a bootable disk within about 30 virtual seconds;
# a boot that has not ended QEMU by $stop_after has stopped, whatever the
# firmware writes to its screen meanwhile.
stop_after=120
virtual_qemu=qemu-system-x86_64
virtual_qemu_shift=5
virtual_quiet_seconds=$stop_after
virtual_limit_seconds=$stop_after
quiet_translated_bytes=0
wall_limit_seconds=900

# The loaders: partition N's ends QEMU with status 2N+1.
for n in 1 2; do
  printf 'outb 0xf4 %d\n' "$n" >"$work/loader$n.cfg"
  grub-mkimage -O x86_64-efi -o "$work/loader$n.efi" -c "$work/loader$n.cfg" -p /EFI/BOOT iorw
done

put() { dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# A FAT file system over sectors $2 to $2+$3 of image $1 holding loader $4 at
# path $5 ("EFI/BOOT/BOOTX64.EFI").
fat() {
  local image=$1 first=$2 count=$3 loader=$4 path=$5 at
  # mkfs.fat warns that the image is larger than the file system: it is.
  mkfs.fat --offset "$first" "$image" $((count / 2)) >/dev/null 2>&1
  at=$image@@$((first * 512))
  mmd -i "$at" ::EFI "::$(dirname "$path")"
  mcopy -i "$at" "$work/$loader.efi" "::$path"
}

esp=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
removable=EFI/BOOT/BOOTX64.EFI
entry_only=EFI/test/loader.efi

make_image() {
  local image=$1 kind=$2
  truncate -s 32M "$image"
  case $kind in
    mbr-esp-active) printf 'start=2048, size=32768, type=ef, bootable\n' | sfdisk -q "$image"
                    fat "$image" 2048 32768 loader1 "$removable" ;;
    mbr-esp) printf 'start=2048, size=32768, type=ef\n' | sfdisk -q "$image"
             fat "$image" 2048 32768 loader1 "$removable" ;;
    mbr-entry-only) printf 'start=2048, size=32768, type=ef, bootable\n' | sfdisk -q "$image"
                    fat "$image" 2048 32768 loader1 "$entry_only" ;;
    mbr-fat) printf 'start=2048, size=32768, type=c, bootable\n' | sfdisk -q "$image"
             fat "$image" 2048 32768 loader1 "$removable" ;;
    mbr-two) printf 'start=2048, size=16384, type=c\nstart=18432, size=32768, type=ef, bootable\n' |
               sfdisk -q "$image"
             fat "$image" 2048 16384 loader1 "$removable"
             fat "$image" 18432 32768 loader2 "$removable" ;;
    gpt | gpt-active | hybrid)
      printf 'label: gpt\nstart=2048, size=32768, type=%s\n' "$esp" | sfdisk -q "$image"
      fat "$image" 2048 32768 loader1 "$removable" ;;
    gpt-entry-only)
      printf 'label: gpt\nstart=2048, size=32768, type=%s\n' "$esp" | sfdisk -q "$image"
      fat "$image" 2048 32768 loader1 "$entry_only" ;;
  esac
  case $kind in
    gpt-active) printf '\x80' | put "$image" 446 ;;
    hybrid)
      # The protective entry ends where the ESP starts; entry 2 is the ESP.
      printf '\xff\x07\0\0' | put "$image" 458
      printf '\x80\0\0\0\xef\0\0\0\0\x08\0\0\0\x80\0\0' | put "$image" 462 ;;
  esac
}

# Boots the image under OVMF with a fresh copy of its variables, and prints
# "booted N" (partition N's loader ended QEMU), "stopped" ($stop_after
# virtual seconds passed), "ended S" (QEMU ended otherwise, with status S) or
# "undecided" (the wall-clock limit passed first). The firmware's screen goes
# to $image.serial, the guest's last time seen to $image.serial.seconds.
boot() {
  local image=$1 outcome status
  cp "$ovmf/OVMF_VARS_4M.fd" "$image.vars"
  outcome=$(run_virtual_qemu "$image.serial" -machine q35 -m 256 -nic none -no-reboot \
    -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf/OVMF_CODE_4M.fd" \
    -drive if=pflash,format=raw,unit=1,file="$image.vars" \
    -drive file="$image",format=raw,if=none,id=disk -device ide-hd,drive=disk \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial file:"$image.serial")
  case $outcome in
    waiting) echo stopped ;;
    "exited "*)
      status=${outcome#exited }
      if [ "$status" -ge 3 ] && [ $((status % 2)) -eq 1 ]; then
        echo "booted $(((status - 1) / 2))"
      else
        echo "ended $status"
      fi ;;
    *) echo "$outcome" ;;
  esac
}

# What mbrtrace's UEFI view says: "starts N", "needs_boot_entry",
# "starts_nothing", "undecided" or why it failed; the image must not change.
foretell() {
  local image=$1 json sum
  sum=$(sha256sum <"$image")
  if ! json=$("$mbrtrace" --json "$image" 2>"$image.trace-error"); then
    echo "failed($(head -c 80 "$image.trace-error"))"
    return
  fi
  echo "$json" >"$image.json"
  [ "$(sha256sum <"$image")" = "$sum" ] || { echo wrote-to-disk; return; }
  jq -r '.uefi | if .outcome == "starts" then "starts \(.partition)" else .outcome end' <<<"$json"
}

# What OVMF is known to do: $1 disk, $2 stage.
expected() {
  case $1-$2 in
    mbr-entry-only-* | gpt-entry-only-* | gpt-active-invalidated) echo stopped ;;
    *) echo "booted 1" ;;
  esac
}

agrees() {  # FIRMWARE FORETOLD
  case $1 in
    "booted "*) [ "$2" = "starts ${1#booted }" ] ;;
    stopped) [ "$2" = starts_nothing ] || [ "$2" = needs_boot_entry ] ;;
    *) false ;;
  esac
}

run_case() {
  local kind=$1 image=$work/$1.img row faults=0 stage firmware foretold want sum
  make_image "$image" "$kind"
  {
    echo "== $kind"
    echo "\$ mbrtrace $kind.img"
    "$mbrtrace" "$image" 2>&1 | sed "s|$work/||g"
    echo "\$ mbrinval --dry-run $kind.img"
    "$mbrinval" --dry-run "$image" 2>&1 | sed "s|$work/||g" || true
  } >"$work/rows/$kind.shown"
  row="| $kind |"
  for stage in before invalidated validated; do
    case $stage in
      invalidated)
        sum=$(sha256sum <"$image")
        "$mbrinval" "$image" >"$image.inval" 2>&1 || { row+=" mbrinval failed |"; faults=$((faults + 1)); continue; }
        [ "$(sha256sum <"$image")" = "$sum" ] && row+=" (unchanged)" ;;
      validated)
        "$mbrvalid" "$image" >"$image.valid" 2>&1 || { row+=" mbrvalid failed |"; faults=$((faults + 1)); continue; } ;;
    esac
    firmware=$(boot "$image")
    foretold=$(foretell "$image")
    want=$(expected "$kind" "$stage")
    row+=" $firmware"
    [ "${firmware%% *}" = booted ] && row+=" (by $(cat "$image.serial.seconds") s)"
    row+=" / $foretold"
    if [ "$firmware" != "$want" ]; then
      row+=" **expected $want**"
      faults=$((faults + 1))
    fi
    if ! agrees "$firmware" "$foretold"; then
      row+=" **disagree**"
      faults=$((faults + 1))
    fi
    row+=" |"
    if [ "$faults" -gt 0 ] && [ ! -f "$work/rows/$kind.details" ]; then
      {
        echo "$kind $stage: the firmware's screen:"
        sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r/\n/g' "$image.serial" | grep . | tail -n 15
        cat "$image.serial.qemu"
        echo "mbrtrace: $(jq -c .uefi "$image.json" 2>/dev/null) $(cat "$image.trace-error")"
      } >"$work/rows/$kind.details"
    fi
  done
  echo "$row" >"$work/rows/$kind"
  echo "$faults" >"$work/rows/$kind.faults"
}

mkdir "$work/rows"
kinds=(mbr-esp-active mbr-esp mbr-entry-only mbr-fat mbr-two gpt gpt-active gpt-entry-only hybrid)
# Two at a time: the machine has two cores, and each QEMU takes one.
for kind in "${kinds[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  run_case "$kind" &
done
wait

echo "| disk | before | after mbrinval | after mbrvalid |"
echo "|---|---|---|---|"
failures=0
for kind in "${kinds[@]}"; do
  if [ -f "$work/rows/$kind.faults" ]; then
    cat "$work/rows/$kind"
    failures=$((failures + $(cat "$work/rows/$kind.faults")))
  else
    echo "| $kind | the case did not finish |"
    failures=$((failures + 1))
  fi
done
echo "(each cell: what OVMF did, \"booted N\" when partition N's loader ran, by the guest's time when"
echo "last asked / what mbrtrace's UEFI view foretold; \"stopped\": nothing ran in $stop_after s of the guest's time)"
echo
for kind in "${kinds[@]}"; do
  cat "$work/rows/$kind.shown" 2>/dev/null || true
  cat "$work/rows/$kind.details" 2>/dev/null || true
done
[ "$failures" -eq 0 ] || { echo "$failures boots went otherwise"; exit 1; }
echo "all boots under UEFI as expected and foretold"
