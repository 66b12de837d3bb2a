// Runs a disk's boot code on an emulated PC, without writing anything, and
// says what it would start: a partition, nothing, or that it cannot tell.
#ifndef MBRTOOLS_BOOT_TRACE_H
#define MBRTOOLS_BOOT_TRACE_H

#include <stddef.h>
#include <stdint.h>

#include "trace_result.h"

// Runs `sector0` (the boot sector as it is on disk, or as a writer is about to
// write it) as a PC BIOS would start it; every other sector is read (pread
// only, never written) through diskFd. Runs in a child process with CPU-time
// and memory limits; a crash, a hang or a limit gives `undecided`, ended by
// TraceEnd::emulatorFailed. Never writes the disk.
BootTrace traceBootCode(int diskFd, const uint8_t sector0[512]);

// The wall-clock time after which traceBootCode gives up on its child.
enum { traceDeadlineMilliseconds = 60000 };

#endif
