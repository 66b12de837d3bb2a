// traceBootCode: the emulated PC runs in a sandboxed child process, so that
// hostile boot code or an emulator fault can never take the caller down.
#include "boot_trace.h"

#include "pc_machine.h"
#include "trace_child.h"

namespace {

// The child stops itself after its own processor time limit and reports how
// it ended. The kernel's limit on processor time catches an emulator that
// fails to, and the wall-clock deadline one that hangs without running; on a
// busy machine a second of processor time takes several seconds of wall
// clock, and the deadline must never come before the child's own limit.
constexpr unsigned cpuSeconds = 2 * ((TraceLimits().processorMilliseconds + 999) / 1000);
constexpr int parentDeadlineMilliseconds = traceDeadlineMilliseconds;
static_assert(parentDeadlineMilliseconds >= 2 * 1000 * cpuSeconds,
              "the deadline leaves the processor time limits room on a busy machine");
// Unicorn 2.0 reserves a 1 GiB translation buffer at each uc_open, and the
// emulated PC's 2 GiB of memory besides; what of them is resident is bounded
// by the trace itself (the memory the code may touch, the translations kept).
constexpr size_t addressSpaceAllowance = (size_t)(1024u + 2048u + 256u) << 20;

// The traces a child runs, one after the other.
struct TraceWork {
    const uint8_t (*sectors)[512];
    size_t count;
    uint64_t diskBytes;  // measured by the parent: the child may not ask
};

BootTrace traceOne(int diskFd, const uint8_t sector0[512], uint64_t diskBytes)
{
    TraceDisk disk(diskFd, sector0, diskBytes);
    PcMachine pc(disk, TraceLimits());
    BootTrace trace = BootTrace();
    pc.run(sector0, trace);
    trace.geometry[0] = disk.geometry().cylinders;
    trace.geometry[1] = disk.geometry().heads;
    trace.geometry[2] = disk.geometry().sectorsPerTrack;
    trace.geometryDependent = disk.geometryDependent();
    return trace;
}

int traceInChild(int diskFd, int resultFd, void* context)
{
    const TraceWork& work = *static_cast<const TraceWork*>(context);
    for (size_t i = 0; i < work.count; ++i) {
        const BootTrace trace = traceOne(diskFd, work.sectors[i], work.diskBytes);
        if (!writeTraceResult(resultFd, &trace, sizeof trace))
            return 1;
    }
    return 0;
}

BootTrace failed(const ChildFailure& failure)
{
    BootTrace trace = BootTrace();
    TraceEndDetail detail = TraceEndDetail();
    detail.failure = failure.kind;
    detail.number = failure.number;
    settleTrace(trace, TraceEnd::emulatorFailed, detail);
    return trace;
}

// The child's result is worded again here, from its end and numbers alone.
BootTrace settled(BootTrace trace)
{
    trace.how[sizeof trace.how - 1] = '\0';
    trace.screen[sizeof trace.screen - 1] = '\0';
    settleTrace(trace, trace.end, trace.detail);
    return trace;
}

// Runs the traces in one child until it ends or fails; returns how many it
// finished. The trace it failed on, if any, then holds how it failed.
size_t traceInOneChild(int diskFd, const uint8_t (*sectors)[512], size_t count, uint64_t diskBytes,
                       BootTrace* traces)
{
    TraceWork work = {sectors, count, diskBytes};
    // Each trace has the processor time and the time of one trace alone.
    const TraceChildLimits limits = {cpuSeconds * (unsigned)count,
                                     parentDeadlineMilliseconds * (int)count, addressSpaceAllowance};
    ChildFailure failure = {EmulatorFailure::endedEarly, 0};
    size_t received = 0;
    const bool whole = runTraceChild(diskFd, limits, traceInChild, &work, traces, count * sizeof *traces,
                                     &failure, &received);
    const size_t done = whole ? count : received / sizeof *traces;
    for (size_t i = 0; i < done; ++i)
        traces[i] = settled(traces[i]);
    if (done < count)
        traces[done] = failed(failure);
    return done;
}

}  // namespace

BootTrace traceBootCode(int diskFd, const uint8_t sector0[512])
{
    BootTrace trace;
    traceBootCodes(diskFd, reinterpret_cast<const uint8_t(*)[512]>(sector0), 1, &trace);
    return trace;
}

// Code that crashes the emulator fails only its own trace: the traces after
// it run in a new child.
void traceBootCodes(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces)
{
    const uint64_t diskBytes = diskFd >= 0 ? diskSize(diskFd) : 0;
    size_t next = 0;
    while (next < count)
        next += traceInOneChild(diskFd, sectors + next, count - next, diskBytes, traces + next) + 1;
}
