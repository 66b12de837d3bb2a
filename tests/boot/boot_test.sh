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
#              default: takes any non-zero boot indicator as bootable;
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
# - samepage   same_page_mbr.asm, moves itself to 0000:0600 and runs partition
#              1's first sector, whatever its boot indicator, where it read it:
#              at 0000:0800, in the page of its own moved code;
# - newcpu     new_cpu_mbr.asm, runs POPCNT, MOVBE, RDRAND, RDSEED, ADCX and
#              MONITOR, then boots partition 1 whatever its boot indicator;
# - bioscheck  bios_check_mbr.asm, boots partition 1 whatever its boot
#              indicator only when the disk and keyboard vectors point where a
#              PC BIOS keeps them, and halts otherwise;
# - signed     signed_mbr.asm, the boot indicator as a signed byte: after
#              mbrinval ids below 80h are an invalid table, others still boot;
# - zeros      a boot record of zeros: never boots;
# - sample     the repository's sample image (sample/disk.asm), its boot code
#              of our own: takes only 80h, so after mbrinval it gives the PC
#              back to the firmware; its partition's boot sector is the
#              reporting one here;
# - chs        chs_mbr.asm, reads its partition only by the entry's CHS fields
#              (function 02h) and takes only 80h, on a 4 MiB image that sfdisk
#              made with start=63 and size=4000, whose end is not on a
#              cylinder: the BIOS's geometry is not the table's;
# - chs-big    the same on a sparse image past 8 GiB with its partition at
#              2048, where the BIOS reports 255 heads of 63 sectors;
# - chs-8g     the same on that image with its partition past cylinder 1023,
#              which CHS fields cannot reach: never boots;
# - ext, ext-8g  ext_mbr.asm, the same but reading by LBA when the BIOS has
#              the extensions (41h, 42h), so that it reaches the partition on
#              both images;
# - tcg        tcg_mbr.asm, asks for a TPM (int 1Ah AX=BB00h) and boots only
#              when EAX comes back non-zero, as Windows Vista's code does;
# - countdown  countdown_mbr.asm, counts down keeping its count in AL across
#              the cursor call (int 10h function 03h), as GRUB4DOS's code does;
# - tsc        tsc_mbr.asm, times the time-stamp counter against the timer's
#              counter 2 and waits a second timed by it, as GRUB and iPXE do,
#              then boots as exact80 does;
# - isohdpfx, isohdppx  the hybrid ISO boot codes of the isolinux package:
#              they load isolinux.bin from the sector written at offset 432
#              of a hybrid ISO, which this disk is not, and never boot;
# - grub-hybrid  GRUB's boot_hybrid.img in place of boot.img, with the same
#              core image;
# - grub-install-msdos, grub-install-gpt  GRUB as grub-install leaves a disk
#              (grub_install_disk.sh): boot.img, a core image with
#              Reed-Solomon codes placed by grub-bios-setup after sector 0 or
#              in a BIOS boot partition, and modules, font and a grub.cfg in
#              the manner of grub-mkconfig on ext4, whose menu times out into
#              chain-loading the file system's boot sector. GRUB's partition
#              map takes no table whose boot indicators are other than 00h and
#              80h, so after mbrinval it finds no file system and stops at its
#              rescue prompt; sfdisk leaves the GPT disk's protective entry
#              not bootable, so mbrinval has nothing to change there;
# - grub-install-gpt-active  the same GPT disk with its protective entry
#              bootable: after mbrinval GRUB finds no GUID partition table;
# - grub-install-kernel  grub-install-msdos whose menu starts a Multiboot
#              kernel of our own (multiboot_kernel.asm), which ends QEMU.
# With BOOT_TEST_REAL_IMAGES=1 in the environment, also these, which take
# longer (and are left out of the build under the sanitizers):
# - grub-install-btrfs, grub-install-xfs, grub-install-f2fs
#              grub-install-msdos on btrfs, whose core image carries the
#              btrfs module and its decompressors, on xfs, which keeps its
#              superblock in the partition's first sector, so that its menu
#              starts the Multiboot kernel instead, and on f2fs;
# - grub-rescue, ipxe, memtest86+x64, memtest86+ia32  the images that
#              Debian's packages grub-rescue-pc, ipxe and memtest86+ ship, as
#              shipped, as a user writes them to a USB stick with dd: hybrid
#              ISOs whose boot code ignores the table (GRUB's boot_hybrid.img
#              as grub-mkrescue writes it, isolinux's isohdpfx.bin that starts
#              ISOLINUX, which starts iPXE as a Linux kernel), and memtest86+'s
#              own boot record, which starts its kernel from outside every
#              partition and whose bootable entry of system id 00h mbrinval
#              refuses to swap. They never end QEMU through the reporting boot
#              sector: the firmware's side of "booted" is the text that each
#              system shows once its own code runs, never its boot code's or
#              loader's (GRUB's menu header, iPXE's "initialising devices",
#              memtest86+'s screen, which it writes itself and the test reads
#              from the text screen's memory). They run on a 64-bit PC
#              (qemu-system-x86_64), as memtest86+x64 wants; after mbrinval
#              each still boots, and the writer must say that it still starts.
# With BOOT_TEST_LIMIT_CASES=1 in the environment, also the cases of the
# trace's limits and clocks, each of whose boot codes boots as exact80 does
# after what it does first, and where mbrtrace may also be undecided (say
# what it cannot follow) as long as it never says stops for a boot:
# - tscsparse  tsc_sparse_mbr.asm: waits half a second timed by RDTSC, read
#              once every 300 instructions or so;
# - silentdelay  silent_delay_mbr.asm: a delay of 2^27 rounds that reads and
#              shows nothing (undecided allowed);
# - tscgap     tsc_gap_mbr.asm: two RDTSC one instruction apart, and no boot
#              when they differ by 1,000 or more, as on no PC;
# - gdtreload  gdt_reload_mbr.asm: protected-mode code that changes its code
#              segment's descriptor without loading CS, then runs code above
#              64 KiB that reads the time-stamp counter;
# - paging     paging_mbr.asm: reads RDTSC in code run through page tables,
#              and no boot when the count is another machine's (undecided
#              allowed);
# - tscplaces  tsc_places_mbr.asm: waits half a second timed by RDTSC read in
#              500 places at each pass (undecided allowed);
# - install-mbr-MODEST  the mbr package's boot manager written by install-mbr
#              with -t T and -i =MODES (s: Shift, k: a key, n: none, a: the
#              prompt always, which then waits for a key): it polls the
#              keyboard or its shift flags and the tick count until its
#              time-out, up to 30 seconds, then boots, except with a.
# For every case, mbrinval --strict runs on a copy of the disk as it was: when
# it writes, the firmware must not start the disk after mbrinval.
# A boot that waits for a key, or runs on without showing anything, is stopped
# after a minute of the guest's own time without new text and counts as
# stopped; how fast the host runs QEMU never decides it.
# Then, for every boot code Debian ships, the rule that mbrtrace --explain
# measures must foretell what the firmware does with boot indicators 00h, 07h,
# 80h and 83h (83h as mbrinval writes it, swapped with 80h).
# With a fourth argument, a folder holding another Unicorn (Debian 13's 2.1),
# mbrtrace foretells each boot on that library too, and both must agree.
# Usage: boot_test.sh MBRINVAL MBRVALID MBRTRACE [UNICORN_DIR]
set -euo pipefail
mbrinval=$1
mbrvalid=$2
mbrtrace=$3
other_unicorn=
[ -e "${4:-}/libunicorn.so.2" ] && other_unicorn=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/virtual_time_qemu.sh"
syslinux=/usr/lib/syslinux/mbr
isolinux=/usr/lib/ISOLINUX
grub=/usr/lib/grub/i386-pc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nasm -f bin -o "$work/report_boot.bin" "$here/report_boot.asm"
nasm -f bin -o "$work/kernel.bin" "$here/multiboot_kernel.asm"
for code in exact80 signed chs ext tcg countdown tsc; do
  nasm -f bin -I "$here/" -o "$work/$code.bin" "$here/${code}_mbr.asm"
done
for code in tsc_sparse silent_delay tsc_gap gdt_reload paging tsc_places; do
  nasm -f bin -I "$here/" -o "$work/${code//_/}.bin" "$here/${code}_mbr.asm"
done
nasm -f bin -o "$work/haltfar.bin" "$here/halt_far_mbr.asm"
nasm -f bin -o "$work/bioscheck.bin" "$here/bios_check_mbr.asm"
nasm -f bin -o "$work/newcpu.bin" "$here/new_cpu_mbr.asm"
nasm -f bin -o "$work/timerhook.bin" "$here/timer_hook_mbr.asm"
nasm -f bin -o "$work/samepage.bin" "$here/same_page_mbr.asm"
cp "$work/chs.bin" "$work/chs-8g.bin"
cp "$work/chs.bin" "$work/chs-big.bin"
cp "$work/ext.bin" "$work/ext-8g.bin"
head -c 440 /dev/zero >"$work/zeros.bin"
printf '\1' | cat "$syslinux/altmbr.bin" - >"$work/altmbr.bin"
for variant in altmbr_c altmbr_f; do printf '\1' | cat "$syslinux/extra/$variant.bin" - >"$work/$variant.bin"; done
# The core image's configuration is built in, so that it needs no file system.
printf 'set root=(hd0,msdos1)\nchainloader +1\nboot\n' >"$work/grub.cfg"
grub-mkimage -O i386-pc -o "$work/core.img" -c "$work/grub.cfg" -p '(hd0,msdos1)/boot/grub' \
  biosdisk part_msdos chain boot
# SeaBIOS copies the screen to the serial port named in this file.
printf '\xf8\x03' >"$work/sercon-port"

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

# A partition past 8 GiB, where CHS fields stop at cylinder 1023, on an image
# that ends 1 MiB after its start.
far_first=$((8 * 1024 * 1024 * 2))
far_count=2048

# A checksum of the image; of a large sparse one, its first 2 MiB and its
# last 2 MiB, where its table and its partitions' first sectors are.
digest() {
  if [ "$(stat -c %s "$1")" -le $((64 << 20)) ]; then
    sha256sum <"$1"
  else
    { head -c 2M "$1"; tail -c 2M "$1"; } | sha256sum
  fi
}

# The image that a Debian package ships, for the real-image cases.
package_image() {
  case $1 in
    grub-rescue) echo /usr/lib/grub-rescue/grub-rescue-cdrom.iso ;;
    ipxe) echo /usr/lib/ipxe/ipxe.iso ;;
    memtest86+*) echo "/usr/lib/memtest86+/$1.iso" ;;
  esac
}

# The text that shows that the system itself runs: in the serial text
# (what the BIOS's screen showed) or, for memtest86+, on the text screen.
system_signature() {
  case $1 in
    grub-rescue) echo 'GNU GRUB  version' ;;
    ipxe) echo 'iPXE initialising devices' ;;
    memtest86+*) echo 'Memtest86+ v' ;;
  esac
}

is_real_image() { [ -n "$(package_image "$1")" ]; }

# The file of a boot code that is copied into place as it is.
code_path() {
  case $1 in
    syslinux) echo "$syslinux/mbr.bin" ;;
    gptmbr | gptmbr-active) echo "$syslinux/gptmbr.bin" ;;
    mbr_c | mbr_f | gptmbr_c | gptmbr_f) echo "$syslinux/extra/$1.bin" ;;
    isohdpfx | isohdppx) echo "$isolinux/$1.bin" ;;
    isohdp*) echo "$isolinux/extra/$1.bin" ;;
    *) echo "$work/$1.bin" ;;
  esac
}

# An image of 4 MiB: one bootable partition 1 of system id $3 (a GPT partition
# for the GPT codes), the boot code $2 in place, and the reporting boot sector
# at the partition's start.
make_image() {
  local image=$1 code=$2 id=$3 start=$first
  if is_real_image "$code"; then
    # As shipped: the test never writes such an image into the tree.
    if [ ! -e "$(package_image "$code")" ]; then
      echo "$(package_image "$code") is missing: run scripts/install-deps test" >&2
      return 1
    fi
    cp "$(package_image "$code")" "$image"
    return 0
  fi
  truncate -s 4M "$image"
  case $code in
    grub-install-*)
      local label=msdos entry=0 status=0 file_system=ext4
      case $code in *-gpt*) label=gpt ;; esac
      case $code in *-btrfs) file_system=btrfs ;; *-f2fs) file_system=f2fs ;; *-xfs) file_system=xfs entry=1 ;; esac
      [ "$code" = grub-install-kernel ] && entry=1
      "$here/grub_install_disk.sh" "$image" "$label" "$entry" "$work/report_boot.bin" "$work/kernel.bin" \
        "$file_system" >"$image.setup" 2>&1 || status=$?
      [ "$status" -eq 77 ] && touch "$image.unsupported"
      [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && { cat "$image.setup" >&2; return 1; }
      [ "$code" = grub-install-gpt-active ] && printf '\x80' | put "$image" 446
      return 0
      ;;
    sample)
      cp "$here/../../sample/disk.img" "$image"
      start=63
      ;;
    chs | ext | tcg | countdown)
      start=63
      printf 'start=%s, size=4000, type=%s, bootable\n' "$start" "$id" | sfdisk -q "$image"
      ;;
    *-big)
      truncate -s $(((far_first + far_count) * 512)) "$image"
      printf 'start=%s, size=%s, type=%s, bootable\n' "$start" "$far_first" "$id" | sfdisk -q "$image"
      ;;
    *-8g)
      start=$far_first
      truncate -s $(((far_first + far_count) * 512)) "$image"
      printf 'start=%s, size=%s, type=%s, bootable\n' "$start" "$far_count" "$id" | sfdisk -q "$image"
      ;;
    gptmbr*)
      printf 'label: gpt\nstart=%s, size=%s, type=%s, attrs="LegacyBIOSBootable"\n' \
        "$first" "$count" 0FC63DAF-8483-4772-8E79-3D8477DE4709 | sfdisk -q "$image"
      [ "$code" = gptmbr-active ] && sfdisk -q --activate "$image" 1 2>/dev/null
      dd if="$(code_path "$code")" of="$image" bs=440 count=1 conv=notrunc status=none
      ;;
    *)
      printf 'start=%s, size=%s, type=%s, bootable\n' "$first" "$count" "$id" | sfdisk -q "$image"
      chs_bytes "$first" | put "$image" 447
      chs_bytes $((first + count - 1)) | put "$image" 451
      ;;
  esac
  case $code in
    syslinux | mbr_c | mbr_f | altmbr* | isohdp* | exact80 | signed | zeros | chs* | ext* | tcg | countdown | \
      tsc | haltfar | bioscheck | newcpu | timerhook | samepage | tscsparse | silentdelay | tscgap | gdtreload | \
      paging | tscplaces)
      dd if="$(code_path "$code")" of="$image" bs=440 count=1 conv=notrunc status=none ;;
    install-mbr) install-mbr "$image" ;;
    install-mbr-*)
      # The time-out first: install-mbr takes -t after -i as resetting the modes.
      [[ $code =~ ^install-mbr-([a-z]+)([0-9]+)$ ]]
      install-mbr "$image" -t "${BASH_REMATCH[2]}" -i "=${BASH_REMATCH[1]}" ;;
    grub | grub-hybrid)
      # As grub-bios-setup does: the core image in the gap after sector 0,
      # boot.img told its first sector, the core's first sector told where
      # the rest is, and the boot drive taken from DL whatever its bit 7.
      local boot_image=boot.img
      [ "$code" = grub-hybrid ] && boot_image=boot_hybrid.img
      dd if="$grub/$boot_image" of="$image" bs=440 count=1 conv=notrunc status=none
      dd if="$work/core.img" of="$image" bs=512 seek=1 conv=notrunc status=none
      printf '\1\0\0\0\0\0\0\0' | put "$image" $((0x5c))
      printf '\x90\x90' | put "$image" $((0x66))
      printf '\2\0\0\0\0\0\0\0' | put "$image" $((512 + 0x1f4))
      ;;
  esac
  dd if="$work/report_boot.bin" of="$image" bs=512 seek="$start" conv=notrunc status=none
}

# Boots the image on the most capable processor QEMU offers, as the PCs these
# disks boot on are, and prints "booted", or "stopped:" and how: "next-device"
# (the firmware went on to its next boot device), "waiting" (the guest showed
# nothing new for a long while of its own time: a prompt, or code running on)
# or "ended" (the boot code ended the emulated PC); "undecided" when the host
# was too slow to tell, which fails the test. Leaves the screen and serial
# text in $image.serial.
boot() {
  local image=$1 outcome
  outcome=$(run_virtual_qemu "$image.serial" -cpu max -no-reboot -m 128 -nic none \
    -drive "file=$image,format=raw,if=ide" \
    -serial "file:$image.serial" -fw_cfg "name=etc/sercon-port,file=$work/sercon-port" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -boot reboot-timeout=0)
  # The partition's boot sector ends QEMU with status 2 * 10h + 1.
  if [ "$outcome" = "exited 33" ]; then
    echo booted
  elif [ "$outcome" = undecided ]; then
    echo undecided
  elif grep -q 'Booting from Floppy' "$image.serial"; then
    echo stopped:next-device
  elif [ "$outcome" = waiting ]; then
    echo stopped:waiting
  else
    echo stopped:ended
  fi
}

# Boots a real image on a 64-bit PC and prints "booted" when the system's own
# text appeared (system_signature), else "stopped:" and how, as boot does.
boot_real() {
  local image=$1 code=$2 outcome signature
  signature=$(system_signature "$code")
  rm -f "$image.screen"
  outcome=$(virtual_qemu=qemu-system-x86_64 virtual_screen_file=$image.screen run_virtual_qemu "$image.serial" \
    -cpu max -no-reboot -m 128 -nic none -drive "file=$image,format=raw,if=ide" \
    -serial "file:$image.serial" -fw_cfg "name=etc/sercon-port,file=$work/sercon-port" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -boot reboot-timeout=0)
  # The screen's characters: every other byte of its memory.
  : >"$image.screen-text"
  if [ -e "$image.screen" ]; then
    perl -0777 -ne 'print join "", map { substr($_, 0, 1) } unpack("(a2)*", $_)' "$image.screen" |
      iconv -f CP437 -t UTF-8 >"$image.screen-text" 2>/dev/null || true
  fi
  if [ "$outcome" = undecided ]; then
    echo undecided
  elif sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r/\n/g' "$image.serial" | grep -qF "$signature" ||
       grep -qF "$signature" "$image.screen-text"; then
    echo booted
  elif grep -q 'Booting from Floppy' "$image.serial"; then
    echo stopped:next-device
  elif [ "$outcome" = waiting ]; then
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
  sum=$(digest "$image")
  if ! json=$("$mbrtrace" --json "$image" 2>"$image.trace-error"); then
    : >"$image.json"
    echo "failed($(head -c 80 "$image.trace-error"))"
    return
  fi
  echo "$json" >"$image.json"
  [ "$(digest "$image")" = "$sum" ] || { echo "wrote-to-disk"; return; }
  local outcome other
  outcome=$(jq -r 'if .outcome == "undecided" then "undecided(\(.how))" else .outcome end' <<<"$json")
  if [ -n "$other_unicorn" ]; then
    other=$(LD_LIBRARY_PATH=$other_unicorn "$mbrtrace" --json "$image" 2>&1 |
      jq -r 'if .outcome == "undecided" then "undecided(\(.how))" else .outcome end' 2>&1) || true
    [ "$(digest "$image")" = "$sum" ] || { echo "wrote-to-disk"; return; }
    if [ "$other" != "$outcome" ]; then
      echo "Unicorn 2.0: $outcome, 2.1: $other"
      return
    fi
  fi
  echo "$outcome"
}

# What the firmware is known to do: $1 code, $2 id, $3 stage.
expected() {
  local code=$1 id=$2 stage=$3
  case $code in zeros | chs-8g | isohdp?x | install-mbr-a*) echo stopped; return ;; esac
  if is_real_image "$code"; then echo booted; return; fi
  [ "$stage" != invalidated ] && { echo booted; return; }
  case $code in grub-install-gpt) echo booted; return ;; grub-install-*) echo stopped; return ;; esac
  case $code in
    syslinux | signed) if [ $((16#$id)) -ge $((16#80)) ]; then echo booted; else echo stopped; fi ;;
    exact80 | grub | grub-hybrid | chs | chs-big | ext* | tcg | countdown | tsc | sample | tscsparse | silentdelay | \
      tscgap | gdtreload | paging | tscplaces) echo stopped ;;
    *) echo booted ;;
  esac
}

# Whether mbrtrace may be undecided on the code ($1), which does what the
# trace does not follow or cannot finish within its budget.
may_be_undecided() {
  case $1 in silentdelay | paging | tscplaces) return 0 ;; *) return 1 ;; esac
}

# Whether mbrinval --strict writes the image ($1): run on a copy.
strict_writes() {
  local copy=$1.strict sum status=0
  cp --sparse=always "$1" "$copy"
  sum=$(digest "$copy")
  "$mbrinval" --strict "$copy" >"$1.strict-out" 2>&1 || status=$?
  [ "$status" -eq 0 ] && [ "$(digest "$copy")" != "$sum" ] && { rm -f "$copy"; return 0; }
  rm -f "$copy"
  return 1
}

# Runs one boot code with one id through the three stages and writes its row
# to $work/rows/CODE-ID, and the number of faults to $work/rows/CODE-ID.faults.
run_case() {
  local code=$1 id=$2 image=$work/$1-$2.img row faults=0 reported=0 stage firmware how foretold want text sum
  local refused= changed= strict=
  make_image "$image" "$code" "$id"
  row="| $code | ${id^^}h |"
  if [ -e "$image.unsupported" ]; then
    echo "$row not run: $(cat "$image.setup") |" >"$work/rows/$code-$id"
    echo 0 >"$work/rows/$code-$id.faults"
    return
  fi
  strict_writes "$image" && strict=1
  for stage in before invalidated validated; do
    case $stage in
      invalidated)
        sum=$(digest "$image")
        if ! "$mbrinval" "$image" >"$image.inval" 2>&1; then
          # memtest86+'s bootable entry of system id 00h cannot be swapped:
          # mbrinval must refuse it and write nothing.
          if [[ $code = memtest86+* ]] && grep -q 'system id 00h.*nothing written' "$image.inval" &&
             [ "$(digest "$image")" = "$sum" ]; then
            refused=yes
            row+=" (refused: system id 00h)"
          else
            row+=" mbrinval failed |"
            faults=$((faults + 1))
            continue
          fi
        fi
        changed=yes
        if [ -n "$refused" ] || [ "$(digest "$image")" = "$sum" ]; then changed=; fi
        [ -z "$refused" ] && [ -z "$changed" ] && row+=" (unchanged)"
        [ -n "$strict" ] && row+=" (--strict writes)"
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
    if is_real_image "$code"; then
      firmware=$(boot_real "$image" "$code")
    else
      firmware=$(boot "$image")
    fi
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
       ! { [ "$firmware" = stopped ] && [ "$foretold" = stops ]; } &&
       ! { may_be_undecided "$code" && [[ $foretold == undecided* ]]; }; then
      row+=" **disagree**"
      faults=$((faults + 1))
    fi
    # A disk that still boots after mbrinval changed it: the writer says so.
    if [ "$stage" = invalidated ] && [ "$firmware" = booted ] && [ -n "$changed" ] &&
       ! grep -q 'its boot code still starts' "$image.inval"; then
      row+=" **mbrinval did not say that it still starts**"
      faults=$((faults + 1))
    fi
    if [ "$stage" = invalidated ] && [ -n "$strict" ] && [ "$firmware" = booted ]; then
      row+=" **--strict wrote a disk that boots**"
      faults=$((faults + 1))
    fi
    row+=" |"
    if [ "$faults" -gt "$reported" ]; then
      reported=$faults
      {
        echo "$code ${id^^}h $stage: the firmware's screen and serial text:"
        sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r/\n/g' "$image.serial" | grep .
        if [ -s "$image.screen-text" ]; then echo "the text screen:"; fold -w 80 "$image.screen-text"; echo; fi
        echo "mbrinval: $(cat "$image.inval" 2>/dev/null)"
        echo "mbrtrace: $(cat "$image.json" "$image.trace-error")"
      } >>"$work/rows/$code-$id.details"
    fi
  done
  echo "$row" >"$work/rows/$code-$id"
  echo "$faults" >"$work/rows/$code-$id.faults"
}

# What the rule that mbrtrace --explain measured ($1, its JSON) foretells for
# boot indicator $2 (two hex digits) in the first entry: booted or stopped.
# The simple rules answer for any value; otherwise the value's own trial
# answers, or that of 01h below 80h and of 81h above.
foretold_by_rule() {
  local json=$1 value=${2^^} n=$((16#$2)) key
  case $(jq -r .rule <<<"$json") in
    exactly_80h) [ "$n" -eq 128 ] ;;
    bit_7) [ "$n" -ge 128 ] ;;
    non_zero) [ "$n" -ne 0 ] ;;
    ignores_indicator) true ;;
    starts_nothing) false ;;
    next_stage | none_of_these)
      key=$value
      [ "$(jq -r --arg k "$key" '.entries[0].tried[$k] // empty' <<<"$json")" ] ||
        { if [ "$n" -lt 128 ]; then key=01; else key=81; fi; }
      [ "$(jq -r --arg k "$key" '.entries[0].tried[$k]' <<<"$json")" = boots ] ;;
    *) echo unknown; return ;;
  esac && echo booted || echo stopped
}

# Measures one code's rule on an image whose entry 1 is bootable (the
# protective entry for gptmbr), then boots it with each boot indicator and
# writes its row to $work/rules/CODE, its number of faults beside it.
rule_case() {
  local code=$1 id=83 base=$work/rule-$1.img json value image firmware foretold row faults=0
  case $code in gptmbr*) id=ee ;; esac
  make_image "$base" "$code" "$id"
  if [ -e "$base.unsupported" ]; then
    echo "| $code | not run: $(cat "$base.setup") |" >"$work/rules/$code"
    echo 0 >"$work/rules/$code.faults"
    return
  fi
  [ "$id" = ee ] && printf '\x80' | put "$base" 446
  json=$("$mbrtrace" --explain --json "$base" 2>&1) || json='{"rule": "failed"}'
  row="| $code | $(jq -r '.boot_code // "-"' <<<"$json") | $(jq -r '.rule // "-"' <<<"$json") |"
  if [ -n "$other_unicorn" ]; then
    local other
    other=$(LD_LIBRARY_PATH=$other_unicorn "$mbrtrace" --explain --json "$base" 2>&1) || other='{"rule": "failed"}'
    if [ "$(jq -c '[.boot_code, .rule]' <<<"$other")" != "$(jq -c '[.boot_code, .rule]' <<<"$json")" ]; then
      row+=" **on Unicorn 2.1: $(jq -r '.rule // "-"' <<<"$other")** |"
      faults=$((faults + 1))
    fi
  fi
  for value in 00 07 80 83; do
    image=$work/rule-$code-$value.img
    cp "$base" "$image"
    printf "\\x$value" | put "$image" 446
    [ "$value" = "$id" ] && printf '\x80' | put "$image" 450
    firmware=$(boot "$image")
    firmware=${firmware%%:*}
    foretold=$(foretold_by_rule "$json" "$value")
    row+=" $firmware / $foretold"
    if [ "$firmware" != "$foretold" ]; then
      row+=" **disagree**"
      faults=$((faults + 1))
      echo "$code ${value^^}h: mbrtrace --explain: $json" >>"$work/rules/$code.details"
    fi
    row+=" |"
  done
  echo "$row" >"$work/rules/$code"
  echo "$faults" >"$work/rules/$code.faults"
}

mkdir "$work/rows" "$work/rules"
cases=()
for id in 06 07 0c 83 a5 ee; do cases+=("syslinux $id" "exact80 $id"); done
for code in altmbr install-mbr grub signed zeros haltfar bioscheck newcpu timerhook samepage; do cases+=("$code 07" "$code 83"); done
cases+=("gptmbr ee" "gptmbr-active ee")
cases+=("chs 06" "chs 0c" "chs-big 07" "chs-8g 07" "ext 07" "ext 83" "ext-8g 07" "tcg 07" "countdown 83")
cases+=("isohdpfx 07" "isohdppx 07" "grub-hybrid 83" "tsc 07" "tsc 83")
cases+=("grub-install-msdos 83" "grub-install-gpt ee" "grub-install-gpt-active ee" "grub-install-kernel 83")
cases+=("sample 06")
if [ "${BOOT_TEST_REAL_IMAGES:-0}" = 1 ]; then
  cases+=("grub-install-btrfs 83" "grub-install-xfs 83" "grub-install-f2fs 83")
  cases+=("grub-rescue cd" "ipxe 17" "memtest86+x64 00" "memtest86+ia32 00")
fi
if [ "${BOOT_TEST_LIMIT_CASES:-}" = 1 ]; then
  for code in tscsparse silentdelay tscgap gdtreload paging tscplaces; do cases+=("$code 83"); done
  for code in install-mbr-s18 install-mbr-k18 install-mbr-n18 install-mbr-a18 install-mbr-s5 install-mbr-k182 \
    install-mbr-sk546 install-mbr-n546; do cases+=("$code 83"); done
fi

rule_codes=(syslinux mbr_c mbr_f altmbr altmbr_c altmbr_f gptmbr gptmbr_c gptmbr_f isohdpfx isohdppx
            isohdpfx_c isohdpfx_f isohdppx_c isohdppx_f install-mbr grub grub-hybrid grub-install-msdos)

# Two at a time: the machine has two cores.
for entry in "${cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  run_case $entry &
done
for code in "${rule_codes[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  rule_case "$code" &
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
echo
echo "| boot code | known as | measured rule | 00h | 07h | 80h | 83h |"
echo "|---|---|---|---|---|---|---|"
for code in "${rule_codes[@]}"; do
  if [ -f "$work/rules/$code.faults" ]; then
    cat "$work/rules/$code"
    [ -f "$work/rules/$code.details" ] && cat "$work/rules/$code.details" >>"$work/details"
    failures=$((failures + $(cat "$work/rules/$code.faults")))
  else
    echo "| $code | the case did not finish |"
    failures=$((failures + 1))
  fi
done
echo "(each cell: what the firmware did with that boot indicator / what the measured rule foretold)"
[ -f "$work/details" ] && cat "$work/details"
[ "$failures" -eq 0 ] || { echo "$failures boots went otherwise"; exit 1; }
echo "all boots as expected and foretold (TCG, the guest's clock counted in instructions)${other_unicorn:+, on Unicorn 2.0 and 2.1 alike}"
