// Runs a disk's boot code on an emulated PC, without writing anything, and
// says what it would start: a partition, nothing, or that it cannot tell.
#ifndef MBRTOOLS_BOOT_TRACE_H
#define MBRTOOLS_BOOT_TRACE_H

#include <stddef.h>
#include <stdint.h>

#include "verdict/result.h"
#include "verdict/safety_nets.h"

// Runs `sector0` (the boot sector as it is on disk, or as a writer is about to
// write it) as a PC BIOS would start it; every other sector is read (pread
// only, never written) through a read-only descriptor opened again from
// diskFd, without its lock. Runs in a sandboxed child process with limits on
// processor time and memory (runTraceChild); a crash, a hang, a limit or a
// refused system call gives `undecided`, ended by TraceEnd::emulatorFailed.
// What the child reports is checked before it is believed (verdict/child_report.h).
// Never writes the disk.
BootTrace traceBootCode(int diskFd, const uint8_t sector0[512]);

// The work one trace may do (verdict/watchdog.h), and what the traces of one run (a
// program's one invocation) may do in all: what eight traces may, so that
// GRUB's rule can be measured (its plain trace and seven tried values).
uint64_t traceWorkBudget();
uint64_t runWorkBudget();

// How a batch of traces is to go.
struct TraceBatch {
    uint64_t work;           // what the batch may do in all; traces past it are not traced
    uint64_t workPerTrace;   // what each may do, at most one trace's budget
    bool stopWhenUndecided;  // one undecided trace decides the batch: the rest are not traced
};

// Traces count sectors, each as traceBootCode would, one after the other in
// one child process, which saves starting a child per trace; traces[i] is
// sectors[i]'s. Each trace keeps its own processor time and deadline; a child
// that fails fails the trace it was running, and the rest run in a new one.
// A trace that is not run ends TraceEnd::notTraced. Never writes the disk.
void traceBootCodes(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces,
                    const TraceBatch& batch);

// The wall-clock time after which traceBootCode gives up on its child: ten
// times its processor time limit, for a busy machine.
enum { traceDeadlineMilliseconds = 10000 * traceProcessorSeconds };

#endif
