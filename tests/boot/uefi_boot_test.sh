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
#                   and entry 2 a bootable copy of the ESP (EFh);
# - eltorito        an ISO 9660 image's El Torito catalog laid over the disk
#                   (efi_fixture): a BIOS default entry, then a UEFI section
#                   whose boot image is a FAT file system with loader 9 (the
#                   code for "an El Torito image"); the boot record's bootable
#                   partition 1, an ESP with loader 1, comes after El Torito;
# - eltorito-no-efi-entry  the same with the UEFI entry blanked: El Torito
#                   still takes the disk by its BIOS entry, partition 1 unread;
# - eltorito-no-entries    with both entries blanked: partition 1 starts;
# - logical         a bootable extended partition (05h) whose logical
#                   partition 5 is FAT32 with loader 5: once mbrinval swaps
#                   its entry to system id 80h, the firmware walks its chain
#                   all the same;
# - ebr-loop        logical partition 5 with loader 5, the chain's second
#                   record naming itself as the next: the firmware never ends;
# - gpt-esp-at-0    a FAT file system with loader 1 at sector 0 (64 sectors
#                   reserved), under a GUID partition table whose first usable
#                   sector is 0 and whose ESP starts there: it holds the table
#                   again, without end;
# - gpt-esp-at-0-second  GUID partition 1 an ordinary ESP with loader 1,
#                   partition 2 the one at sector 0: the firmware never gets
#                   to partition 1 either;
# - long-name-20    a bootable ESP whose loader's 8.3 name is AAAAAA~1.EFI and
#                   whose long name, BOOTX64.EFI, fills 20 pieces (efi_fixture);
# - long-name-21    the same in 21 pieces, more than the firmware reads;
# - bound-later     a bootable ESP with loader 1, then a FAT partition with
#                   600 folders under \EFI, more than the view reads;
# - ipxe-iso, grub-rescue-iso, memtest-iso  Debian's ISO images (packages
#                   ipxe, grub-rescue-pc, memtest86+) as shipped, their own
#                   loaders in them: a boot that starts a loader from the disk
#                   is "started" (the firmware's line on the serial port);
# - ipxe-iso-no-efi-entry, memtest-iso-no-efi-entry  the same with the
#                   catalog's UEFI entry blanked: the BIOS entry keeps El
#                   Torito, and memtest86+'s ESP in its boot record is unread.
# mbrinval --strict --uefi, run on a copy of each disk as it is made, must
# write only what leaves OVMF starting nothing: the boot after mbrinval is
# the boot after its change.
# The firmware's answer is decided by the guest's virtual time, never by the
# wall clock: QEMU runs with TCG and a fixed instruction rate (-icount), its
# clock follows the guest's time, and the test asks it over QMP for that time
# (virtual_time_qemu.sh); a boot that has not ended QEMU after $stop_after
# virtual seconds has stopped (the firmware then waits in its shell or
# menus). A boot that outlives the wall-clock limit is undecided, and fails.
# Usage: uefi_boot_test.sh MBRINVAL MBRVALID MBRTRACE EFI_FIXTURE
set -euo pipefail
mbrinval=$1
mbrvalid=$2
mbrtrace=$3
fixture=$4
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

# The loaders: partition N's ends QEMU with status 2N+1; loader 9 is an El
# Torito image's.
elTorito=9
for n in 1 2 5 $elTorito; do
  printf 'outb 0xf4 %d\n' "$n" >"$work/loader$n.cfg"
  grub-mkimage -O x86_64-efi -o "$work/loader$n.efi" -c "$work/loader$n.cfg" -p /EFI/BOOT iorw
done

put() { dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# A FAT file system over sectors $2 to $2+$3 of image $1 holding loader $4 at
# path $5 ("EFI/BOOT/BOOTX64.EFI"), with mkfs.fat's options $6 ("-F 32").
fat() {
  local image=$1 first=$2 count=$3 loader=$4 path=$5 options=${6:-} at
  # mkfs.fat warns that the image is larger than the file system: it is.
  # shellcheck disable=SC2086
  mkfs.fat $options --offset "$first" "$image" $((count / 2)) >/dev/null 2>&1
  at=$image@@$((first * 512))
  mmd -i "$at" ::EFI "::$(dirname "$path")"
  mcopy -i "$at" "$work/$loader.efi" "::$path"
}

le32() {  # IMAGE OFFSET: the little-endian 32-bit value there
  od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '
}

le32bytes() {  # VALUE: its four bytes, as printf escapes
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

# The catalog's entry that follows a section header for UEFI (platform EFh),
# by its index, of the ISO image $1.
efi_catalog_entry() {
  local image=$1 catalog index
  catalog=$(le32 "$image" $((17 * 2048 + 71)))
  for index in $(seq 1 15); do
    if [ "$(od -An -tx1 -j $((catalog * 2048 + 32 * index)) -N2 "$image" | tr -d ' ')" = 91ef ]; then
      echo "$catalog $((index + 1))"
      return
    fi
  done
  echo "no UEFI section in $image" >&2
  return 1
}

# A copy of one of Debian's ISO images.
packaged() {
  [ -f "$2" ] || { echo "missing $2: scripts/install-deps test installs it" >&2; return 1; }
  cp "$2" "$1"
}

# A FAT file system with loader 1 at sector 0 of image $1, 64 sectors before
# its FAT, under a GUID partition table whose first usable sector is 0 and
# whose entry $2 (from 0) spans the file system; entry 1-$2 an ordinary ESP.
gpt_over_fat_at_zero() {
  local image=$1 entry=$2 table=$work/table.img last=$((65536 - 1))
  truncate -s 32M "$table"
  printf 'label: gpt\nstart=2048, size=16384, type=%s\nstart=40960, size=16384, type=%s\n' "$esp" "$esp" |
    sfdisk -q "$table"
  mkfs.fat -F 12 -R 64 "$image" 8192 >/dev/null 2>&1
  mmd -i "$image" ::EFI ::EFI/BOOT
  mcopy -i "$image" "$work/loader1.efi" ::EFI/BOOT/BOOTX64.EFI
  dd if="$table" of="$image" bs=1 skip=446 seek=446 count=66 conv=notrunc status=none
  dd if="$table" of="$image" bs=512 skip=1 seek=1 count=33 conv=notrunc status=none
  dd if="$table" of="$image" bs=512 skip=$((last - 32)) seek=$((last - 32)) count=33 conv=notrunc status=none
  rm -f "$table"
  if [ "$entry" = 1 ]; then
    fat "$image" 40960 16384 loader1 "$removable"
  fi
  for lba in 1 $last; do
    "$fixture" gpt-field "$image" $lba 40 8 0
    "$fixture" gpt-span "$image" $lba "$entry" 0 16383
    [ "$entry" = 1 ] && "$fixture" gpt-span "$image" $lba 0 40960 57343
  done
  return 0
}

esp=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
removable=EFI/BOOT/BOOTX64.EFI
entry_only=EFI/test/loader.efi

make_image() {
  local image=$1 kind=$2 at second entry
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
    eltorito*)
      printf 'start=32768, size=32768, type=ef, bootable\n' | sfdisk -q "$image"
      fat "$image" 32768 32768 loader1 "$removable"
      # The volume of 16384 2048-byte sectors, the catalog at 24, a BIOS
      # image at 28 and the UEFI one at 32 (sector 128), of 16384 sectors.
      "$fixture" iso "$image" 16384 24 0:0:4:28 0xEF:0:16384:32
      fat "$image" 128 16384 "loader$elTorito" "$removable" ;;
    logical | ebr-loop)
      truncate -s 64M "$image"
      printf '%s\n' 'start=2048, size=129024, type=5, bootable' 'start=4096, size=69632, type=c' \
        'start=75776, size=16384, type=83' | sfdisk -q "$image"
      fat "$image" 4096 69632 loader5 "$removable" "-F 32 -s 1" ;;
    gpt-esp-at-0) gpt_over_fat_at_zero "$image" 0 ;;
    gpt-esp-at-0-second) gpt_over_fat_at_zero "$image" 1 ;;
    long-name-20 | long-name-21)
      printf 'start=2048, size=32768, type=ef, bootable\n' | sfdisk -q "$image"
      fat "$image" 2048 32768 loader1 EFI/BOOT/PAD
      at=$image@@$((2048 * 512))
      mcopy -i "$at" "$work/loader1.efi" "::EFI/BOOT/$(printf 'a%.0s' $(seq 250)).efi"
      "$fixture" long-name "$image" $((2048 * 512)) $((34816 * 512)) AAAAAA~1EFI "${kind#long-name-}" BOOTX64.EFI ;;
    bound-later)
      printf 'start=2048, size=16384, type=ef, bootable\nstart=18432, size=47104, type=c\n' | sfdisk -q "$image"
      fat "$image" 2048 16384 loader1 "$removable"
      mkfs.fat -s 1 --offset 18432 "$image" $((47104 / 2)) >/dev/null 2>&1
      at=$image@@$((18432 * 512))
      mmd -i "$at" ::EFI
      mmd -i "$at" $(for k in $(seq 600); do printf '::EFI/f%d ' "$k"; done) ;;
    ipxe-iso*) packaged "$image" /usr/lib/ipxe/ipxe.iso ;;
    grub-rescue-iso) packaged "$image" /usr/lib/grub-rescue/grub-rescue-cdrom.iso ;;
    memtest-iso*) packaged "$image" /usr/lib/memtest86+/memtest86+x64.iso ;;
  esac
  case $kind in
    eltorito-no-efi-entry) "$fixture" blank-entry "$image" 24 3 ;;
    eltorito-no-entries) "$fixture" blank-entry "$image" 24 1; "$fixture" blank-entry "$image" 24 3 ;;
    *-no-efi-entry)
      entry=$(efi_catalog_entry "$image")
      # shellcheck disable=SC2086
      "$fixture" blank-entry "$image" $entry ;;
    ebr-loop)
      # The second record names itself as the next, of partition 3's span.
      second=$(le32 "$image" $((2048 * 512 + 446 + 16 + 8)))
      at=$(((2048 + second) * 512 + 446 + 16))
      printf "\\0\\0\\0\\0\\x05\\0\\0\\0$(le32bytes "$second")$(le32bytes 16384)" | put "$image" "$at" ;;
    gpt-active) printf '\x80' | put "$image" 446 ;;
    hybrid)
      # The protective entry ends where the ESP starts; entry 2 is the ESP.
      printf '\xff\x07\0\0' | put "$image" 458
      printf '\x80\0\0\0\xef\0\0\0\0\x08\0\0\0\x80\0\0' | put "$image" 462 ;;
  esac
}

# Boots the image under OVMF with a fresh copy of its variables, and prints
# "booted N" (partition N's loader ended QEMU; "booted el-torito" for an El
# Torito image's), "started" (a loader of the disk's own, as on Debian's ISO
# images, was started: the firmware says so on its serial port), "stopped"
# ($stop_after virtual seconds passed and none was), "ended S" (QEMU ended
# otherwise, with status S) or "undecided" (the wall-clock limit passed
# first). The firmware's screen goes to $image.serial, the guest's last time
# seen to $image.serial.seconds.
boot() {
  local image=$1 outcome status
  cp "$ovmf/OVMF_VARS_4M.fd" "$image.vars"
  outcome=$(run_virtual_qemu "$image.serial" -machine q35 -m 256 -nic none -no-reboot \
    -drive if=pflash,format=raw,unit=0,readonly=on,file="$ovmf/OVMF_CODE_4M.fd" \
    -drive if=pflash,format=raw,unit=1,file="$image.vars" \
    -drive file="$image",format=raw,if=none,id=disk -device ide-hd,drive=disk \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -serial file:"$image.serial")
  case $outcome in
    waiting)
      if grep -aq 'BdsDxe: starting Boot[0-9A-F]* "UEFI QEMU HARDDISK' "$image.serial"; then
        echo started
      else
        echo stopped
      fi ;;
    "exited "*)
      status=${outcome#exited }
      if [ "$status" -eq $((2 * elTorito + 1)) ]; then
        echo "booted el-torito"
      elif [ "$status" -ge 3 ] && [ $((status % 2)) -eq 1 ]; then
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
  jq -r '.uefi | if .outcome != "starts" then .outcome
               elif .partition_table == "el_torito" then "starts el-torito" else "starts \(.partition)" end' <<<"$json"
}

# What OVMF is known to do: $1 disk, $2 stage.
expected() {
  case $1-$2 in
    mbr-entry-only-* | gpt-entry-only-* | gpt-active-invalidated | eltorito-no-efi-entry-* | ebr-loop-* | \
      gpt-esp-at-0-* | long-name-21-* | ipxe-iso-no-efi-entry-* | memtest-iso-no-efi-entry-* | grub-rescue-iso-*)
      echo stopped ;;
    ipxe-iso-* | memtest-iso-*) echo started ;;
    eltorito-no-entries-*) echo "booted 1" ;;
    eltorito-*) echo "booted el-torito" ;;
    logical-*) echo "booted 5" ;;
    *) echo "booted 1" ;;
  esac
}

agrees() {  # FIRMWARE FORETOLD
  case $1 in
    "booted "*) [ "$2" = "starts ${1#booted }" ] ;;
    started) [ "${2%% *}" = starts ] ;;
    stopped) [ "$2" = starts_nothing ] || [ "$2" = needs_boot_entry ] ;;
    *) false ;;
  esac
}

# mbrinval --strict --uefi on a copy of the disk: the checksum of what it
# wrote, or nothing when it refused and left the copy as it was.
strict_uefi_result() {
  local image=$1 copy=$1.strict sum
  cp "$image" "$copy"
  sum=$(sha256sum <"$copy")
  if "$mbrinval" --strict --uefi "$copy" >"$copy.out" 2>&1 || [ "$(sha256sum <"$copy")" != "$sum" ]; then
    sha256sum <"$copy"
  fi
  rm -f "$copy"
}

run_case() {
  local kind=$1 image=$work/$1.img row faults=0 stage firmware foretold want sum strict
  make_image "$image" "$kind"
  {
    echo "== $kind"
    echo "\$ mbrtrace $kind.img"
    "$mbrtrace" "$image" 2>&1 | sed "s|$work/||g"
    echo "\$ mbrinval --dry-run $kind.img"
    "$mbrinval" --dry-run "$image" 2>&1 | sed "s|$work/||g" || true
  } >"$work/rows/$kind.shown"
  row="| $kind |"
  # Where --strict --uefi writes, it writes what mbrinval writes: OVMF must
  # then start nothing after the change.
  strict=$(strict_uefi_result "$image")
  for stage in before invalidated validated; do
    # A refusal that leaves the disk as it was is no fault: the boot then
    # shows what the refusal kept.
    case $stage in
      invalidated)
        sum=$(sha256sum <"$image")
        if ! "$mbrinval" "$image" >"$image.inval" 2>&1; then
          [ "$(sha256sum <"$image")" = "$sum" ] || { row+=" mbrinval failed |"; faults=$((faults + 1)); continue; }
          row+=" (mbrinval refused)"
        elif [ "$(sha256sum <"$image")" = "$sum" ]; then
          row+=" (unchanged)"
        fi ;;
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
    if [ "$stage" = invalidated ] && [ -n "$strict" ] && [ "$firmware" != stopped ]; then
      row+=" **mbrinval --strict --uefi wrote on it**"
      [ "$(sha256sum <"$image")" = "$strict" ] || row+=" (another change than mbrinval's)"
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
kinds=(mbr-esp-active mbr-esp mbr-entry-only mbr-fat mbr-two gpt gpt-active gpt-entry-only hybrid
       eltorito eltorito-no-efi-entry eltorito-no-entries logical ebr-loop gpt-esp-at-0 gpt-esp-at-0-second
       long-name-20 long-name-21 bound-later ipxe-iso ipxe-iso-no-efi-entry grub-rescue-iso memtest-iso
       memtest-iso-no-efi-entry)
# Only the kinds named, for a run of a few by hand.
[ -n "${UEFI_BOOT_KINDS:-}" ] && read -r -a kinds <<<"$UEFI_BOOT_KINDS"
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
echo "(each cell: what OVMF did, \"booted N\" when partition N's loader ran (\"el-torito\": an El Torito image's),"
echo "by the guest's time when last asked, \"started\" when it started a loader of the disk's own / what mbrtrace's"
echo "UEFI view foretold; \"stopped\": nothing ran in $stop_after s of the guest's time)"
echo
for kind in "${kinds[@]}"; do
  cat "$work/rows/$kind.shown" 2>/dev/null || true
  cat "$work/rows/$kind.details" 2>/dev/null || true
done
[ "$failures" -eq 0 ] || { echo "$failures boots went otherwise"; exit 1; }
echo "all boots under UEFI as expected and foretold"
