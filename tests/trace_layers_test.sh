#!/usr/bin/env bash
# The arrows in trace/ run one way. Its folders mirror the PC, lowest first:
#   cpu/      the processor, its clock, and what running code costs
#   pc/       the disk, its geometry, the text screen, the memory map
#   verdict/  what a trace ends with, and what watches the code for it
#   child/    the sandboxed process a trace runs in, and the parent's side
#   bios/     the firmware's services on the PC's state
#   (door)    the PC put together (pc_machine) and a trace run (boot_trace)
#   rule/     the boot code's rule, measured by many traces
# Every file, header or source, includes trace/ headers only from its own
# folder or one below. And each header has a layer here, so that a new one
# must be placed; it includes only headers of its own layer or below:
#   0 records   what a trace is made of and ends with, with no other part of it
#   1 disk      the disk as the emulated BIOS shows it, and what is known of it
#   2 parts     the emulated PC's parts: its clock and limits, the boot detector
#   3 machine   the PC put together, and the BIOS's services on its state
#   4 running   a trace in its sandboxed child, and the parent's side
#   5 measuring the boot code's rule, measured by many traces
# Usage: trace_layers_test.sh TRACE_DIR
set -euo pipefail
dir=$1
declare -A folder=([cpu]=0 [pc]=1 [verdict]=2 [child]=3 [bios]=4 [.]=5 [rule]=6)
declare -A layer=(
  [verdict/result.h]=0 [rule/boot_rules.h]=0 [bios/int13_records.h]=0 [cpu/work_cost.h]=0
  [cpu/emulated_clock.h]=0 [pc/fnv_hash.h]=0 [pc/memory_map.h]=0 [pc/disk_geometry.h]=0
  [cpu/store_count.h]=0 [pc/text_screen.h]=0 [verdict/memory_bound.h]=0 [cpu/processor.h]=0
  [child/sandbox.h]=0 [verdict/safety_nets.h]=0 [cpu/memory_watch.h]=0 [cpu/processor_state.h]=0
  [pc/disk.h]=1 [verdict/partition_starts.h]=1 [verdict/partition_code.h]=1 [rule/known_boot_codes.h]=1
  [verdict/kernel_entry.h]=1
  [verdict/child_report.h]=1 [cpu/time_stamp_counter.h]=1
  [verdict/ending.h]=2 [verdict/watchdog.h]=2 [verdict/stillness.h]=2 [verdict/boot_detector.h]=2 [bios/memory.h]=2
  [cpu/missing_instructions.h]=2
  [bios/pc_state.h]=3 [bios/services.h]=3 [bios/ports.h]=3 [pc_machine.h]=3
  [child/child.h]=4 [boot_trace.h]=4
  [rule/boot_rule.h]=5
)
faults=0
cd "$dir"
while read -r file; do
  file=${file#./}
  place=$(dirname "$file")
  if [ -z "${folder[$place]+set}" ]; then
    echo "$file is in a folder with no place: place $place in $0"
    faults=$((faults + 1))
    continue
  fi
  if [[ $file == *.h ]] && [ -z "${layer[$file]+set}" ]; then
    echo "$file has no layer: place it in $0"
    faults=$((faults + 1))
  fi
  while read -r included; do
    [ -z "$included" ] && continue
    if [ ! -e "$included" ]; then
      # bootio's, fat's and the system's; a trace/ header always by its folder.
      if [ -n "$(find . -name "$(basename "$included")" -print -quit)" ]; then
        echo "$file includes $included without its folder"
        faults=$((faults + 1))
      fi
      continue
    fi
    there=$(dirname "$included")
    if [ "${folder[$there]}" -gt "${folder[$place]}" ]; then
      echo "$file (in $place/) includes $included (in $there/): an arrow back up between the folders"
      faults=$((faults + 1))
    fi
    if [[ $file == *.h ]] && [ -n "${layer[$file]+set}" ] && [ -n "${layer[$included]+set}" ] &&
       [ "${layer[$included]}" -gt "${layer[$file]}" ]; then
      echo "$file (layer ${layer[$file]}) includes $included (layer ${layer[$included]}): an arrow back up"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)"$/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp')
[ "$faults" -eq 0 ] && echo "every include in trace/ runs down or within a folder and a layer"
exit $((faults > 0))
