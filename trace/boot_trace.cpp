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

struct TraceWork {
    const uint8_t* sector0;
    uint64_t diskBytes;  // measured by the parent: the child may not ask
};

int traceInChild(int diskFd, int resultFd, void* context)
{
    const TraceWork& work = *static_cast<const TraceWork*>(context);
    BootTrace trace = {};
    {
        TraceDisk disk(diskFd, work.sector0, work.diskBytes);
        PcMachine pc(disk, TraceLimits());
        pc.run(work.sector0, trace);
    }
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
    return 0;
}

}  // namespace

BootTrace traceBootCode(int diskFd, const uint8_t sector0[512])
{
    TraceWork work = {sector0, diskFd >= 0 ? diskSize(diskFd) : 0};
    const TraceChildLimits limits = {cpuSeconds, parentDeadlineMilliseconds, addressSpaceAllowance};
    BootTrace trace = {};
    char reason[200];
    if (runTraceChild(diskFd, limits, traceInChild, &work, &trace, sizeof trace, reason, sizeof reason))
        return trace;
    trace = {};
    trace.outcome = BootOutcome::undecided;
    snprintf(trace.how, sizeof trace.how, "the emulator failed: %s", reason);
    return trace;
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

void describeBootTrace(const BootTrace& trace, char* text, size_t size)
{
    if (size == 0)
        return;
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
