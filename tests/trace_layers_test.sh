#!/usr/bin/env bash
# The arrows in trace/ run one way: each header includes only headers of its
# own layer or of a layer below, and each header has its layer here, so that a
# new one must be placed. The layers, lowest first:
#   records   what a trace is made of and ends with, with no other part of it
#   disk      the disk as the emulated BIOS shows it, and what is known of it
#   parts     the emulated PC's parts: its clock and limits, the boot detector
#   machine   the PC put together, and the BIOS's services on its state
#   running   a trace in its sandboxed child, and the parent's side
#   measuring the boot code's rule, measured by many traces
# Usage: trace_layers_test.sh TRACE_DIR
set -euo pipefail
dir=$1
declare -A layer=(
  [trace_result.h]=0 [boot_rules.h]=0 [int13_records.h]=0 [work_cost.h]=0 [emulated_clock.h]=0
  [fnv_hash.h]=0 [pc_memory_map.h]=0 [disk_geometry.h]=0 [store_count.h]=0 [text_screen.h]=0
  [memory_bound.h]=0 [processor.h]=0 [trace_sandbox.h]=0 [safety_nets.h]=0
  [trace_disk.h]=1 [partition_starts.h]=1 [partition_code.h]=1 [known_boot_codes.h]=1 [child_report.h]=1
  [time_stamp_counter.h]=1
  [trace_ending.h]=2 [watchdog.h]=2 [boot_detector.h]=2 [bios_memory.h]=2 [missing_instructions.h]=2
  [pc_state.h]=3 [bios_services.h]=3 [io_ports.h]=3 [pc_machine.h]=3
  [trace_child.h]=4 [boot_trace.h]=4
  [boot_rule.h]=5
)
faults=0
for header in "$dir"/*.h; do
  name=$(basename "$header")
  if [ -z "${layer[$name]+set}" ]; then
    echo "$name has no layer: place it in $0"
    faults=$((faults + 1))
    continue
  fi
  while read -r included; do
    [ -z "$included" ] && continue
    [ -z "${layer[$included]+set}" ] && continue  # bootio's and the system's
    if [ "${layer[$included]}" -gt "${layer[$name]}" ]; then
      echo "$name (layer ${layer[$name]}) includes $included (layer ${layer[$included]}): an arrow back up"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)"$/\1/p' "$header")
done
[ "$faults" -eq 0 ] && echo "every include in trace/ runs down or within a layer"
exit $((faults > 0))
