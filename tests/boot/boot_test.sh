#!/usr/bin/env bash
# Boots disk images under a PC BIOS (QEMU with SeaBIOS) before mbrinval, after
# it and after mbrvalid, records whether control reached the partition and
# what the boot code showed, checks it against what each boot code is known to
# do, and checks that mbrtrace, given the same image, foretells the same.
# The boot codes are those Debian ships and three of the project's own:
# - syslinux   mbr.bin of syslinux-common: takes any boot indicator with bit 7
#              set, so after mbrinval ids from 80h up still boot;
# - altmbr     altmbr.bin of syslinux-common, partition byte 1: ignores the
#              boot indicator, so every id still boots;
# - gptmbr     gptmbr.bin of syslinux-common on a GPT disk, partition marked
#              legacy BIOS bootable: reads the GPT, never the entries; sfdisk
#              leaves the protective entry not bootable, so mbrinval has nothing
#              to change;
# - gptmbr-active  the same with the protective entry marked bootable, as some
#              firmware wants: mbrinval swaps it, which changes nothing for the
#              boot but hides the GPT from GPT-aware tools (the entry's id is
#              then 80h, not EEh);
# - install-mbr  the mbr package's boot manager as install-mbr writes it by
#              default: boots the active partition, or partition 1 without one;
# - grub       GRUB's boot.img and a core image placed as grub-bios-setup does,
#              whose configuration chain-loads partition 1: the boot record
#              ignores the table, the core image stops at its rescue prompt
#              when it finds no partition 1;
# - exact80    exact80_mbr.asm, takes only 80h: after mbrinval no id boots;
# - haltfar    halt_far_mbr.asm, waits for a clock tick with HLT at 0060:xxxx
#              and boots partition 1 whatever its boot indicator;
# - timerhook  timer_hook_mbr.asm, hooks the clock's interrupt and waits with
#              HLT for five ticks, then boots partition 1 whatever its boot
#              indicator;
# - newcpu     new_cpu_mbr.asm, runs POPCNT, MOVBE, RDRAND, RDSEED, ADCX and
#              MONITOR, then boots partition 1 whatever its boot indicator;
# - bioscheck  bios_check_mbr.asm, boots partition 1 whatever its boot
#              indicator only when the disk and keyboard vectors point where a
#              PC BIOS keeps them, and halts otherwise;
# - signed     signed_mbr.asm, the boot indicator as a signed byte: after
#              mbrinval ids below 80h are an invalid table, others still boot;
# - zeros      a boot record of zeros: never boots.
# A boot that waits for a key, or runs on without showing anything, is stopped
# after a few quiet seconds and counts as stopped.
# Usage: boot_test.sh MBRINVAL MBRVALID MBRTRACE
set -euo pipefail
mbrinval=$1
mbrvalid=$2
mbrtrace=$3
here=$(cd "$(dirname "$0")" && pwd)
syslinux=/usr/lib/syslinux/mbr
grub=/usr/lib/grub/i386-pc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nasm -f bin -o "$work/report_boot.bin" "$here/report_boot.asm"
nasm -f bin -o "$work/exact80.bin" "$here/exact80_mbr.asm"
nasm -f bin -o "$work/signed.bin" "$here/signed_mbr.asm"
nasm -f bin -o "$work/haltfar.bin" "$here/halt_far_mbr.asm"
nasm -f bin -o "$work/bioscheck.bin" "$here/bios_check_mbr.asm"
nasm -f bin -o "$work/newcpu.bin" "$here/new_cpu_mbr.asm"
nasm -f bin -o "$work/timerhook.bin" "$here/timer_hook_mbr.asm"
head -c 440 /dev/zero >"$work/zeros.bin"
printf '\1' | cat "$syslinux/altmbr.bin" - >"$work/altmbr.bin"
# The core image's configuration is built in, so that it needs no file system.
printf 'set root=(hd0,msdos1)\nchainloader +1\nboot\n' >"$work/grub.cfg"
grub-mkimage -O i386-pc -o "$work/core.img" -c "$work/grub.cfg" -p '(hd0,msdos1)/boot/grub' \
  biosdisk part_msdos chain boot
# SeaBIOS copies the screen to the serial port named in this file.
printf '\xf8\x03' >"$work/sercon-port"
accel=tcg
[ -w /dev/kvm ] && accel=kvm

# The geometry that the entries' cylinder, head and sector fields are written
# for, which boot code that reads by them needs right. The partition ends on
# a cylinder's last sector, as partitioning programs once made them, so that
# firmware that guesses a disk's geometry from its table, as QEMU's does,
# finds this one.
heads=16
sectors=63
first=2048
count=$((6 * heads * sectors - first))

# Prints the three bytes that address LBA $1 by cylinder, head and sector.
chs_bytes() {
  local lba=$1 cylinder head sector
  cylinder=$((lba / (heads * sectors)))
  head=$((lba / sectors % heads))
  sector=$((lba % sectors + 1))
  printf "\\x$(printf %02x "$head")\\x$(printf %02x $((sector | (cylinder >> 8 << 6))))"
  printf "\\x$(printf %02x $((cylinder & 255)))"
}

put() { dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# An image of 4 MiB: one bootable partition 1 of system id $3 (a GPT partition
# for the GPT codes), the boot code $2 in place, and the reporting boot sector
# at the partition's start.
make_image() {
  local image=$1 code=$2 id=$3
  truncate -s 4M "$image"
  case $code in
    gptmbr*)
      printf 'label: gpt\nstart=%s, size=%s, type=%s, attrs="LegacyBIOSBootable"\n' \
        "$first" "$count" 0FC63DAF-8483-4772-8E79-3D8477DE4709 | sfdisk -q "$image"
      [ "$code" = gptmbr-active ] && sfdisk -q --activate "$image" 1 2>/dev/null
      dd if="$syslinux/gptmbr.bin" of="$image" bs=440 count=1 conv=notrunc status=none
      ;;
    *)
      printf 'start=%s, size=%s, type=%s, bootable\n' "$first" "$count" "$id" | sfdisk -q "$image"
      chs_bytes "$first" | put "$image" 447
      chs_bytes $((first + count - 1)) | put "$image" 451
      ;;
  esac
  case $code in
    syslinux) dd if="$syslinux/mbr.bin" of="$image" bs=440 count=1 conv=notrunc status=none ;;
    altmbr | exact80 | signed | zeros | haltfar | bioscheck | newcpu | timerhook)
      dd if="$work/$code.bin" of="$image" bs=440 count=1 conv=notrunc status=none ;;
    install-mbr) install-mbr "$image" ;;
    grub)
      # As grub-bios-setup does: the core image in the gap after sector 0,
      # boot.img told its first sector, the core's first sector told where
      # the rest is, and the boot drive taken from DL whatever its bit 7.
      dd if="$grub/boot.img" of="$image" bs=440 count=1 conv=notrunc status=none
      dd if="$work/core.img" of="$image" bs=512 seek=1 conv=notrunc status=none
      printf '\1\0\0\0\0\0\0\0' | put "$image" $((0x5c))
      printf '\x90\x90' | put "$image" $((0x66))
      printf '\2\0\0\0\0\0\0\0' | put "$image" $((512 + 0x1f4))
      ;;
  esac
  dd if="$work/report_boot.bin" of="$image" bs=512 seek="$first" conv=notrunc status=none
}

# Boots the image on the most capable processor QEMU offers, as the PCs these
# disks boot on are, and prints "booted", or "stopped:" and how: "next-device"
# (the firmware went on to its next boot device), "waiting" (QEMU was stopped
# after showing nothing for a few seconds: a prompt, or code running on) or
# "ended" (the boot code ended the emulated PC). Leaves the screen and serial
# text in $image.serial.
boot() {
  local image=$1 status=0 size=0 quiet=0 ticks=0 now waiting=no
  : >"$image.serial"
  qemu-system-i386 -accel "$accel" -cpu max -display none -no-reboot -m 16 -nic none \
    -drive "file=$image,format=raw,if=ide" \
    -serial "file:$image.serial" -fw_cfg "name=etc/sercon-port,file=$work/sercon-port" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -boot reboot-timeout=0 \
    2>"$image.qemu" &
  local qemu=$!
  while kill -0 "$qemu" 2>/dev/null; do
    sleep 0.25
    now=$(stat -c %s "$image.serial")
    if [ "$now" -gt 0 ] && [ "$now" -eq "$size" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    size=$now
    ticks=$((ticks + 1))
    if [ "$quiet" -ge 16 ] || [ "$ticks" -ge 240 ]; then
      kill "$qemu" 2>/dev/null || true
      waiting=yes
      break
    fi
  done
  wait "$qemu" || status=$?
  # The partition's boot sector ends QEMU with status 2 * 10h + 1.
  if [ "$status" -eq 33 ]; then
    echo booted
  elif grep -q 'Booting from Floppy' "$image.serial"; then
    echo stopped:next-device
  elif [ "$waiting" = yes ]; then
    echo stopped:waiting
  else
    echo stopped:ended
  fi
}

# The last line the boot code showed: the text after SeaBIOS starts the disk
# and before it moves on to its next boot device.
shown() {
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r/\n/g' "$1.serial" |
    awk '/^Booting from Hard Disk/ { on = 1; sub(/^Booting from Hard Disk\.*/, "") }
         /^(Booting from|Boot failed|No bootable device)/ { if (on) exit }
         on && NF { last = $0 } END { print last }' |
    sed -e 's/BOOTED$//' -e 's/[[:space:]]*$//'
}

# The kind of partition table that sfdisk finds on the image.
label() { sfdisk -l "$1" 2>/dev/null | sed -n 's/^Disklabel type: //p'; }

# What mbrtrace foretells for the image: its outcome, and its reason when it
# decides nothing.
trace() {
  local image=$1 json sum
  sum=$(sha256sum <"$image")
  if ! json=$("$mbrtrace" --json "$image" 2>"$image.trace-error"); then
    : >"$image.json"
    echo "failed($(head -c 80 "$image.trace-error"))"
    return
  fi
  echo "$json" >"$image.json"
  [ "$(sha256sum <"$image")" = "$sum" ] || { echo "wrote-to-disk"; return; }
  jq -r 'if .outcome == "undecided" then "undecided(\(.how))" else .outcome end' <<<"$json"
}

# What the firmware is known to do: $1 code, $2 id, $3 stage.
expected() {
  local code=$1 id=$2 stage=$3
  [ "$code" = zeros ] && { echo stopped; return; }
  [ "$stage" != invalidated ] && { echo booted; return; }
  case $code in
    syslinux | signed) if [ $((16#$id)) -ge $((16#80)) ]; then echo booted; else echo stopped; fi ;;
    exact80 | grub) echo stopped ;;
    *) echo booted ;;
  esac
}

# Runs one boot code with one id through the three stages and writes its row
# to $work/rows/CODE-ID, and the number of faults to $work/rows/CODE-ID.faults.
run_case() {
  local code=$1 id=$2 image=$work/$1-$2.img row faults=0 reported=0 stage firmware how foretold want text sum
  make_image "$image" "$code" "$id"
  row="| $code | ${id^^}h |"
  for stage in before invalidated validated; do
    case $stage in
      invalidated)
        sum=$(sha256sum <"$image")
        "$mbrinval" "$image" >"$image.inval" 2>&1 || { row+=" mbrinval failed |"; faults=$((faults + 1)); continue; }
        [ "$(sha256sum <"$image")" = "$sum" ] && row+=" (unchanged)"
        [ "$code" = gptmbr-active ] && row+=" (then sfdisk sees a $(label "$image") label)"
        ;;
      validated)
        "$mbrvalid" "$image" >"$image.valid" 2>&1 || { row+=" mbrvalid failed |"; faults=$((faults + 1)); continue; }
        if [ "$code" = gptmbr-active ] && [ "$(label "$image")" != gpt ]; then
          row+=" **GPT not back**"
          faults=$((faults + 1))
        fi
        ;;
    esac
    firmware=$(boot "$image")
    how=${firmware#stopped:}
    firmware=${firmware%%:*}
    text=$(shown "$image")
    foretold=$(trace "$image")
    want=$(expected "$code" "$id" "$stage")
    row+=" $firmware"
    [ "$firmware" = stopped ] && row+=" ($how)"
    [ "$firmware" = stopped ] && [ -n "$text" ] && row+=" \"$text\""
    row+=" / $foretold"
    if [ "$firmware" != "$want" ]; then
      row+=" **expected $want**"
      faults=$((faults + 1))
    fi
    if ! { [ "$firmware" = booted ] && [ "$foretold" = boots ]; } &&
       ! { [ "$firmware" = stopped ] && [ "$foretold" = stops ]; }; then
      row+=" **disagree**"
      faults=$((faults + 1))
    fi
    row+=" |"
    if [ "$faults" -gt "$reported" ]; then
      reported=$faults
      {
        echo "$code ${id^^}h $stage: the firmware's screen and serial text:"
        sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r/\n/g' "$image.serial" | grep .
        echo "mbrtrace: $(cat "$image.json" "$image.trace-error")"
      } >>"$work/rows/$code-$id.details"
    fi
  done
  echo "$row" >"$work/rows/$code-$id"
  echo "$faults" >"$work/rows/$code-$id.faults"
}

mkdir "$work/rows"
cases=()
for id in 06 07 0c 83 a5 ee; do cases+=("syslinux $id" "exact80 $id"); done
for code in altmbr install-mbr grub signed zeros haltfar bioscheck newcpu timerhook; do cases+=("$code 07" "$code 83"); done
cases+=("gptmbr ee" "gptmbr-active ee")

# Two at a time: the machine has two cores.
for entry in "${cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  run_case $entry &
done
wait

echo "| boot code | id | before | after mbrinval | after mbrvalid |"
echo "|---|---|---|---|---|"
failures=0
for entry in "${cases[@]}"; do
  set -- $entry
  if [ -f "$work/rows/$1-$2.faults" ]; then
    cat "$work/rows/$1-$2"
    [ -f "$work/rows/$1-$2.details" ] && cat "$work/rows/$1-$2.details" >>"$work/details"
    failures=$((failures + $(cat "$work/rows/$1-$2.faults")))
  else
    echo "| $1 | ${2^^}h | the case did not finish |"
    failures=$((failures + 1))
  fi
done
echo "(each cell: what the firmware did / what mbrtrace foretold)"
[ -f "$work/details" ] && cat "$work/details"
[ "$failures" -eq 0 ] || { echo "$failures boots went otherwise"; exit 1; }
echo "all boots as expected and foretold ($accel)"
