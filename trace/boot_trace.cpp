// traceBootCode: the emulated PC runs in a sandboxed child process, so that
// hostile boot code or an emulator fault can never take the caller down.
#include "boot_trace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "pc_machine.h"
#include "trace_child.h"

namespace {

// The child stops itself after its own processor time limit and reports how
// it ended. The kernel's limit on processor time catches an emulator that
// fails to, and the wall-clock deadline one that hangs without running; on a
// busy machine a second of processor time takes several seconds of wall
// clock, and the deadline must never come before the child's own limit.
constexpr unsigned cpuSeconds = 2 * ((TraceLimits().workingMilliseconds + 999) / 1000);
constexpr int parentDeadlineMilliseconds = traceDeadlineMilliseconds;
static_assert(parentDeadlineMilliseconds >= 2 * 1000 * cpuSeconds,
              "the deadline leaves the processor time limits room on a busy machine");
// Unicorn 2.0 reserves a 1 GiB translation buffer at each uc_open, and the
// emulated PC's memory besides; the resident part of the buffer is kept down
// by the trace itself (TranslationBudget).
constexpr size_t addressSpaceAllowance = (1024u + 256u) << 20;

// The traces a child runs, one after the other.
struct TraceWork {
    const uint8_t (*sectors)[512];
    size_t count;
    uint64_t diskBytes;  // measured by the parent: the child may not ask
};

BootTrace traceOne(int diskFd, const uint8_t sector0[512], uint64_t diskBytes)
{
    BootTrace trace = {};
    TraceDisk disk(diskFd, sector0, diskBytes);
    PcMachine pc(disk, TraceLimits());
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
        const char* bytes = reinterpret_cast<const char*>(&trace);
        for (size_t left = sizeof trace; left > 0;) {
            ssize_t written = write(resultFd, bytes, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return 1;
            bytes += written;
            left -= (size_t)written;
        }
    }
    return 0;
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
    char reason[200];
    size_t received = 0;
    if (runTraceChild(diskFd, limits, traceInChild, &work, traces, count * sizeof *traces, reason,
                      sizeof reason, &received))
        return count;
    const size_t done = received / sizeof *traces;
    traces[done] = {};
    traces[done].outcome = BootOutcome::undecided;
    snprintf(traces[done].how, sizeof traces[done].how, "the emulator failed: %s", reason);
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

const char* outcomeName(BootOutcome outcome)
{
    switch (outcome) {
    case BootOutcome::boots:
        return "boots";
    case BootOutcome::stops:
        return "stops";
    default:
        return "undecided";
    }
}

void nameStartedPartition(const BootTrace& trace, char* text, size_t size)
{
    snprintf(text, size, "%spartition %d", trace.guidPartition ? "GUID " : "", trace.partition);
}

namespace {

void describeOutcome(const BootTrace& trace, char* text, size_t size)
{
    if (trace.outcome == BootOutcome::boots) {
        char partition[40];
        nameStartedPartition(trace, partition, sizeof partition);
        // A GUID partition has a type GUID, not a system id.
        char systemId[24] = "";
        if (!trace.guidPartition)
            snprintf(systemId, sizeof systemId, "system id %02Xh, ", trace.partitionSystemId);
        int used = snprintf(text, size, "boots %s (%ssector %llu)", partition, systemId,
                            (unsigned long long)trace.sector);
        if (trace.hasNextStage && used > 0 && (size_t)used < size)
            snprintf(text + used, size - (size_t)used, " through its next stage at sector %llu",
                     (unsigned long long)trace.nextStageSector);
        return;
    }
    if (trace.outcome == BootOutcome::undecided) {
        snprintf(text, size, "undecided: %s", trace.how);
        return;
    }
    // The last line of text is what the user reads before the machine moves on.
    const char* screen = trace.screen;
    const char* lastLine = strrchr(screen, '\n');
    lastLine = lastLine ? lastLine + 1 : screen;
    const char* then = trace.firmwareTriesNext ? "the firmware then tries its next boot device" : trace.how;
    if (lastLine[0] != '\0')
        snprintf(text, size, "stops: \"%s\" - %s", lastLine, then);
    else if (trace.firmwareTriesNext)
        snprintf(text, size, "stops: %s - %s", trace.how, then);
    else
        snprintf(text, size, "stops: %s", trace.how);
}

}  // namespace

void describeBootTrace(const BootTrace& trace, char* text, size_t size)
{
    if (size == 0)
        return;
    describeOutcome(trace, text, size);
    const size_t used = strlen(text);
    // The code read by cylinder, head and sector, and a BIOS that reports the
    // geometry the table was written for would have given it other sectors.
    if (trace.geometryDependent && used + 1 < size)
        snprintf(text + used, size - used,
                 " (read by CHS on the BIOS's geometry %u/%u/%u; another BIOS may differ)",
                 trace.geometry[0], trace.geometry[1], trace.geometry[2]);
}
