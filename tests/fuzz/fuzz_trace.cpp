// Fuzz target: any sector run as boot code ends in one of the three outcomes,
// within the time limit, with its strings whole, and leaves the disk as it was;
// its rule is measured as mbrtrace --explain does, within the run's bound. At
// exit it reports the longest run (the trace and the measuring) and the most
// memory a trace's child took.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "boot_trace.h"
#include "fuzz_support.h"
#include "rule/boot_rule.h"

namespace {

constexpr size_t diskSectors = 64;
// The run's traces may take eight traces' time: the trace's own deadline for
// each, with room for starting and ending their processes.
constexpr long limitMilliseconds = 8 * (traceDeadlineMilliseconds + 1000);

long monotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Processor time of the children waited for so far, the traces' own.
long childProcessorMilliseconds()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

long longestWallMilliseconds = 0;
long longestProcessorMilliseconds = 0;
unsigned long traces = 0;

void reportWorstCase()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    rusage own;
    getrusage(RUSAGE_SELF, &own);
    fprintf(stderr,
            "trace worst case: %lu runs of a trace and its rule, at most %ld ms of processor time and %ld ms of "
            "wall-clock time each; peak memory %ld MiB for a trace's child, %ld MiB for this program\n",
            traces, longestProcessorMilliseconds, longestWallMilliseconds, usage.ru_maxrss / 1024,
            own.ru_maxrss / 1024);
}

bool terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootRecord sector = sectorFrom(data, size);
    // The rest of the disk repeats the input, so that what the code reads is
    // as arbitrary as the code itself.
    static uint8_t disk[diskSectors * 512];
    for (size_t at = 0; at < sizeof disk; ++at)
        disk[at] = size > 0 ? data[at % size] : 0;
    memcpy(disk, &sector, sizeof sector);
    const int fd = memfd_create("fuzz-disk", MFD_CLOEXEC);
    require(fd >= 0 && write(fd, disk, sizeof disk) == (ssize_t)sizeof disk, "the disk is made");

    if (traces++ == 0)
        atexit(reportWorstCase);
    const long start = monotonicMilliseconds(), startProcessor = childProcessorMilliseconds();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&sector);
    BootTrace trace = traceBootCode(fd, bytes);
    const BootRuleReport rule = measureBootRule(fd, bytes, trace);
    const long took = monotonicMilliseconds() - start, tookProcessor = childProcessorMilliseconds() - startProcessor;
    longestWallMilliseconds = took > longestWallMilliseconds ? took : longestWallMilliseconds;
    longestProcessorMilliseconds = tookProcessor > longestProcessorMilliseconds ? tookProcessor
                                                                                 : longestProcessorMilliseconds;
    require(took < limitMilliseconds, "the trace ends within its limit");
    require(trace.outcome == BootOutcome::boots || trace.outcome == BootOutcome::stops ||
                trace.outcome == BootOutcome::undecided,
            "the outcome is one of three");
    require(trace.outcome == outcomeOf(trace.end), "the outcome is the meaning of the end");
    require((trace.outcome == BootOutcome::boots && trace.end != TraceEnd::startedKernel) ==
                (trace.partition >= 1 && (trace.partition <= 4 || trace.guidPartition)),
            "a partition is named exactly when the code boots one");
    require(terminated(trace.how, sizeof trace.how) && trace.how[0] != '\0', "how is a whole, non-empty string");
    require(terminated(trace.screen, sizeof trace.screen), "the screen text is a whole string");
    char text[3000];
    describeBootTrace(trace, text, sizeof text);
    require(terminated(text, sizeof text), "the description is a whole string");
    require(rule.entryCount >= 0 && rule.entryCount <= 4, "at most four entries tried");
    require(!endedAtLimit(trace) || rule.entryCount == 0 || rule.rule == BootRule::notMeasured,
            "a trace cut off by a limit leaves the rule unmeasured");
    describeBootRule(rule, text, sizeof text);
    require(terminated(text, sizeof text), "the rule's description is a whole string");

    static uint8_t after[sizeof disk];
    require(pread(fd, after, sizeof after, 0) == (ssize_t)sizeof after && memcmp(after, disk, sizeof disk) == 0,
            "the disk is unchanged");
    close(fd);
    return 0;
}
