// The sandbox the emulator's process enters before it runs any boot code: no
// privileges, no capabilities, resource limits, and a system call filter.
#ifndef MBRTOOLS_TRACE_CHILD_SANDBOX_H
#define MBRTOOLS_TRACE_CHILD_SANDBOX_H

#include <stddef.h>

struct SandboxPlan {
    int resultFd;                  // the one descriptor it may write
    int diskFd;                    // the one it may read (pread), -1 for none
    unsigned cpuSeconds;
    size_t addressSpaceAllowance;  // added to the address space it has now
};

// Where entering failed: the step's name and the error number.
struct SandboxFailure {
    const char* step;
    int error;
};

// Enters the sandbox for good; the process must have only the plan's
// descriptors and standard input, output and error open. Afterwards the
// system calls it may make are writes to resultFd, pread64 and the size of
// diskFd, memory (brk, anonymous mmap, munmap, mprotect, madvise, mremap),
// futex, clock_gettime, getrusage, rt_sigreturn and exit; any other ends it
// with SIGSYS. False, with the step, when a step fails: the process must then
// run nothing.
bool enterSandbox(const SandboxPlan& plan, SandboxFailure* failure);

#endif
