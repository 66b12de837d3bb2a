# Runs QEMU so that what a boot does, and when the test gives up waiting, are
# functions of the guest's own instructions, never of how fast or busy the
# host is. Sourced by the boot tests.
#
# QEMU runs under TCG counting instructions (-icount, sleep off): the guest's
# clock advances by 2^shift ns per instruction and jumps ahead while the guest
# halts, so timers, time-outs and the guest's calibrations come out the same on
# any host. The test reads that clock (the emulated real-time clock, which
# follows it) through QMP, and decides "waiting" only by it.

# The emulator, and the instructions per virtual second: 2^30 / 2^7, about 8
# million, a PC of the boot codes' era; a busy prompt reaches the quiet limit
# after some 500 million instructions, a few seconds of TCG. A test may set
# these, and the limits below, after sourcing this file.
virtual_qemu=qemu-system-i386
virtual_qemu_shift=7
# Virtual seconds without new text on the serial port after the boot began
# that make a boot "waiting" (a prompt, or code running on), and virtual
# seconds after which any boot is "waiting". The longest silent stretch of a
# boot in these tests (GRUB loading its modules and counting down its menu)
# is well under half the first.
virtual_quiet_seconds=60
virtual_limit_seconds=600
# Code that keeps rewriting what it runs all but stops that clock: under
# -icount the instructions of a translation the code changes as it runs do not
# advance it (GRUB patches its real-mode code before each BIOS call, so its
# prompts do this; so does a boot record of zeros once it runs into the
# vectors it is adding to). The code QEMU translates for it is counted
# instead: this many bytes of it without new text is waiting too. A whole boot
# of GRUB as grub-install leaves it, modules and menu, translates some 7 MB;
# its rescue prompt more than a megabyte a second. 0: not counted.
quiet_translated_bytes=$((32 << 20))
# A safety net only: a host this slow makes the boot "undecided", a failure
# of the test, never a "waiting" boot.
wall_limit_seconds=1800
# When set, a file that gets the text screen's memory (B8000h, 80 x 25 cells
# of a character and its colour) as QEMU is stopped: what a system that
# writes the screen itself, and not through the BIOS, shows.
virtual_screen_file=

# run_virtual_qemu SERIAL_FILE QEMU_ARGUMENT...
# Starts $virtual_qemu with the given arguments (they must name the disk and
# send the serial port to SERIAL_FILE), leaves the guest's last time seen, in
# virtual seconds, in SERIAL_FILE.seconds, and prints one line:
#   exited N     the guest ended QEMU with status N (isa-debug-exit, reboot)
#   waiting      nothing new on SERIAL_FILE for virtual_quiet_seconds or
#                quiet_translated_bytes, or virtual_limit_seconds passed:
#                QEMU was stopped
#   undecided    the host did not get that far within wall_limit_seconds, or
#                QEMU stopped answering
# It runs in a subshell of its own, which ignores SIGPIPE: a write to a QEMU
# that has just ended must fail, not end the test.
run_virtual_qemu() (
  trap '' PIPE
  local serial=$1 status=0 request reply now seconds=0 size=-1 since=0 verdict= line translated=0 translatedSince=0
  shift
  : >"$serial"
  coproc VIRTUAL_QEMU {
    exec "$virtual_qemu" -accel tcg -icount "shift=$virtual_qemu_shift,sleep=off" \
      -rtc base=2000-01-01T00:00:00,clock=vm -display none -qmp stdio "$@" 2>"$serial.qemu"
  }
  local pid=$VIRTUAL_QEMU_PID to from started=$SECONDS
  exec {to}>&"${VIRTUAL_QEMU[1]}" {from}<&"${VIRTUAL_QEMU[0]}"
  # Sends one command; prints its answer, skipping the events in between.
  # Fails with 1 when QEMU has ended, with 2 when it does not answer.
  qmp() {
    printf '%s\n' "$1" >&"$to" 2>/dev/null || return 1
    while :; do
      IFS= read -r -t 60 line <&"$from" || {
        if [ $? -gt 128 ]; then return 2; fi
        return 1
      }
      case $line in *'"return"'* | *'"error"'*) printf '%s\n' "$line"; return 0 ;; esac
    done
  }
  if IFS= read -r -t 60 line <&"$from" && qmp '{"execute": "qmp_capabilities"}' >/dev/null; then
    while :; do
      reply=$(qmp '{"execute": "qom-get", "arguments": {"path": "/machine", "property": "rtc-time"}}') || {
        if [ $? -eq 2 ]; then verdict=undecided; fi
        break
      }
      [[ $reply =~ \"tm_mday\":\ ([0-9]+) ]] || break
      seconds=$(((BASH_REMATCH[1] - 1) * 86400))
      [[ $reply =~ \"tm_hour\":\ ([0-9]+) ]] && seconds=$((seconds + BASH_REMATCH[1] * 3600))
      [[ $reply =~ \"tm_min\":\ ([0-9]+) ]] && seconds=$((seconds + BASH_REMATCH[1] * 60))
      [[ $reply =~ \"tm_sec\":\ ([0-9]+) ]] && seconds=$((seconds + BASH_REMATCH[1]))
      reply=$(qmp '{"execute": "human-monitor-command", "arguments": {"command-line": "info jit"}}') || {
        if [ $? -eq 2 ]; then verdict=undecided; fi
        break
      }
      # The bytes translated since the last flush of the translations, and
      # a gigabyte for each flush.
      [[ $reply =~ gen\ code\ size\ +([0-9]+)/ ]] && translated=${BASH_REMATCH[1]}
      [[ $reply =~ TB\ flush\ count\ +([0-9]+) ]] && translated=$((translated + (BASH_REMATCH[1] << 30)))
      now=$(stat -c %s "$serial")
      if [ "$now" -ne "$size" ]; then
        size=$now
        since=$seconds
        translatedSince=$translated
      fi
      if [ "$now" -gt 0 ] && [ $((seconds - since)) -ge "$virtual_quiet_seconds" ]; then
        verdict=waiting
      elif [ "$now" -gt 0 ] && [ "$quiet_translated_bytes" -gt 0 ] &&
        [ $((translated - translatedSince)) -ge "$quiet_translated_bytes" ]; then
        verdict=waiting
      elif [ "$seconds" -ge "$virtual_limit_seconds" ]; then
        verdict=waiting
      elif [ $((SECONDS - started)) -ge "$wall_limit_seconds" ]; then
        verdict=undecided
      fi
      if [ -n "$verdict" ]; then
        if [ -n "$virtual_screen_file" ] && [ "$verdict" = waiting ]; then
          request='{"execute": "pmemsave", "arguments": {"val": 753664, "size": 4000, "filename": '
          qmp "$request\"$virtual_screen_file\"}}" >/dev/null || true
        fi
        qmp '{"execute": "quit"}' >/dev/null || true
        break
      fi
      sleep 0.2
    done
  fi
  # QEMU that stopped answering is ended here.
  if [ "$verdict" = undecided ]; then kill "$pid" 2>/dev/null || true; fi
  exec {to}>&- {from}<&-
  wait "$pid" || status=$?
  echo "$seconds" >"$serial.seconds"
  if [ -n "$verdict" ]; then
    echo "$verdict"
  else
    echo "exited $status"
  fi
)
