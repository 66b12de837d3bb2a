// The process that runs the emulator: started once, made a sandbox before any
// work, tied to its parent's life, and read through one pipe.
#ifndef MBRTOOLS_TRACE_CHILD_CHILD_H
#define MBRTOOLS_TRACE_CHILD_CHILD_H

#include <stddef.h>

#include "verdict/result.h"

struct TraceChildLimits {
    unsigned cpuSeconds;           // the kernel's limit on the child's processor time
    int deadlineMilliseconds;      // the parent ends a child that has not answered by then
    size_t addressSpaceAllowance;  // address space the work may add to what the child has
    int endMilliseconds;           // and one that has not ended this long after its whole result
};

// The descriptors the work has, and all it has besides standard input,
// output and error on /dev/null.
enum { traceChildResultFd = 3, traceChildDiskFd = 4 };

// What the child does inside its sandbox: reads the disk with pread through
// diskFd (traceChildDiskFd, or -1 when there is no disk), writes its result to
// resultFd and returns its exit status. It may use memory and the clock, and
// no other system call.
using TraceChildWork = int (*)(int diskFd, int resultFd, void* context);

// Writes all of a result to resultFd, as the work must; false on failure.
bool writeTraceResult(int resultFd, const void* bytes, size_t size);

// Runs work in a child process and reads the `size` bytes of its result.
// The child reads the disk through a read-only descriptor of its own, opened
// again from diskFd (the same file, without its lock); it dies with the
// caller, and a SIGINT, SIGTERM or SIGHUP that would end the caller ends the
// child first, then the caller as the signal would have. True when the whole
// result came and the child then ended, with status 0 and nothing more
// written, within endMilliseconds; else false, with why in *failure
// (outOfProcessorTime, refusedSystemCall, missedDeadline, ...). The child is
// ended either way, so that the caller, who may hold the disk's lock, never
// waits for it without end. *received (when given) is how many bytes of the
// result came either way.
struct ChildFailure {
    EmulatorFailure kind;
    int number;
};
bool runTraceChild(int diskFd, const TraceChildLimits& limits, TraceChildWork work, void* context,
                   void* result, size_t size, ChildFailure* failure, size_t* received = nullptr);

#endif
