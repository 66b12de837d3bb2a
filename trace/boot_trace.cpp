// traceBootCode: the emulated PC runs in a sandboxed child process, so that
// hostile boot code or an emulator fault can never take the caller down, and
// what the child sends back is checked before it is believed.
#include "boot_trace.h"

#include "child/child.h"
#include "pc_machine.h"
#include "verdict/child_report.h"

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
// A child that has given its whole result has only to end, its emulator
// already closed: a busy machine takes far less than this for it, and the
// caller may hold the disk's lock while it waits.
constexpr int childEndMilliseconds = 2000;
// Unicorn 2.0 reserves a 1 GiB translation buffer at each uc_open, and the
// emulated PC's 2 GiB of memory besides; what of them is resident is bounded
// by the trace itself (the memory the code may touch, the translations kept).
constexpr size_t addressSpaceAllowance = (size_t)(1024u + 2048u + 256u) << 20;

enum class NotTraced : int32_t { runWorkSpent, answerDecided };

// The traces a child runs, one after the other.
struct TraceWork {
    const uint8_t (*sectors)[512];
    size_t count;
    uint64_t diskBytes;  // measured by the parent: the child may not ask
    TraceBatch batch;
};

TraceReport notTraced(NotTraced why)
{
    TraceReport report = TraceReport();
    report.end = (uint8_t)TraceEnd::notTraced;
    report.detail.number = (int32_t)why;
    return report;
}

TraceReport traceOne(int diskFd, const uint8_t sector0[512], uint64_t diskBytes, uint64_t work)
{
    TraceDisk disk(diskFd, sector0, diskBytes);
    TraceLimits limits;
    if (work < limits.work)
        limits.work = work;
    PcMachine pc(disk, limits);
    TraceReport report = TraceReport();
    pc.run(sector0, report);
    report.geometry[0] = disk.geometry().cylinders;
    report.geometry[1] = disk.geometry().heads;
    report.geometry[2] = disk.geometry().sectorsPerTrack;
    report.geometryDependent = disk.geometryDependent();
    return report;
}

int traceInChild(int diskFd, int resultFd, void* context)
{
    const TraceWork& work = *static_cast<const TraceWork*>(context);
    uint64_t left = work.batch.work;
    bool decided = false;
    for (size_t i = 0; i < work.count; ++i) {
        TraceReport report = notTraced(decided ? NotTraced::answerDecided : NotTraced::runWorkSpent);
        if (!decided && left > 0) {
            report = traceOne(diskFd, work.sectors[i], work.diskBytes,
                              left < work.batch.workPerTrace ? left : work.batch.workPerTrace);
            left -= report.work < left ? report.work : left;
            decided = work.batch.stopWhenUndecided && outcomeOf((TraceEnd)report.end) == BootOutcome::undecided;
        }
        if (!writeTraceResult(resultFd, &report, sizeof report))
            return 1;
    }
    return 0;
}

BootTrace settled(TraceEnd end, const TraceEndDetail& detail)
{
    BootTrace trace = BootTrace();
    settleTrace(trace, end, detail);
    return trace;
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

// Runs the traces in one child until it ends or fails; returns how many it
// finished. The trace it failed on, if any, then holds how it failed. A
// report that does not hold is a failure of the emulator, for its own trace.
size_t traceInOneChild(int diskFd, const uint8_t (*sectors)[512], size_t count, uint64_t diskBytes,
                       const TraceBatch& batch, BootTrace* traces)
{
    TraceWork work = {sectors, count, diskBytes, batch};
    // Each trace has the processor time and the time of one trace alone.
    const TraceChildLimits limits = {cpuSeconds * (unsigned)count, parentDeadlineMilliseconds * (int)count,
                                     addressSpaceAllowance, childEndMilliseconds};
    ChildFailure failure = {EmulatorFailure::endedEarly, 0};
    size_t received = 0;
    std::vector<TraceReport> reports(count);
    const bool whole = runTraceChild(diskFd, limits, traceInChild, &work, reports.data(),
                                     count * sizeof(TraceReport), &failure, &received);
    // A child that fails after its last report, as one that does not end,
    // fails the last trace.
    size_t done = whole ? count : received / sizeof(TraceReport);
    if (!whole && done == count)
        done = count - 1;
    TraceDisk disk(diskFd, sectors[0], diskBytes);
    ReportCheck check = {disk.sectorCount(), {}};
    for (size_t i = 0; i < done; ++i) {
        check.partitions = findPartitionStarts(disk, sectors[i]);
        if (!acceptReport(reports[i], check, &traces[i]))
            traces[i] = failed({EmulatorFailure::badReport, 0});
    }
    if (done < count)
        traces[done] = failed(failure);
    return done;
}

}  // namespace

uint64_t traceWorkBudget() { return TraceLimits().work; }

uint64_t runWorkBudget() { return 8 * traceWorkBudget(); }

BootTrace traceBootCode(int diskFd, const uint8_t sector0[512])
{
    BootTrace trace;
    traceBootCodes(diskFd, reinterpret_cast<const uint8_t(*)[512]>(sector0), 1, &trace,
                   {TraceLimits().work, TraceLimits().work, false});
    return trace;
}

// Code that crashes the emulator fails only its own trace: the traces after
// it run in a new child.
void traceBootCodes(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces,
                    const TraceBatch& batch)
{
    const uint64_t diskBytes = diskFd >= 0 ? diskSize(diskFd) : 0;
    uint64_t spent = 0;
    size_t next = 0;
    while (next < count) {
        const TraceBatch rest = {spent < batch.work ? batch.work - spent : 0, batch.workPerTrace,
                                 batch.stopWhenUndecided};
        const size_t done = traceInOneChild(diskFd, sectors + next, count - next, diskBytes, rest, traces + next);
        for (size_t i = next; i < next + done; ++i)
            spent += traces[i].work;
        next += done + 1;
        // The trace its child failed on is undecided, and may decide the rest.
        if (next < count && batch.stopWhenUndecided) {
            TraceEndDetail detail = TraceEndDetail();
            detail.number = (int32_t)NotTraced::answerDecided;
            for (; next < count; ++next)
                traces[next] = settled(TraceEnd::notTraced, detail);
        }
    }
}
