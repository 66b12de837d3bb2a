// traceBootCode: the emulated PC runs in a child process under limits, so that
// hostile boot code or an emulator fault can never take the caller down.
#include "boot_trace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pc_machine.h"

namespace {

// The child stops itself after its own processor time limit and reports how
// it ended. The kernel's limit on processor time catches an emulator that
// fails to, and the wall-clock deadline one that hangs without running; on a
// busy machine a second of processor time takes several seconds of wall
// clock, and the deadline must never come before the child's own limit.
constexpr rlim_t cpuSeconds = 2 * ((TraceLimits().workingMilliseconds + 999) / 1000);
constexpr int parentDeadlineMilliseconds = traceDeadlineMilliseconds;
static_assert(parentDeadlineMilliseconds >= 2 * 1000 * cpuSeconds,
              "the deadline leaves the processor time limits room on a busy machine");
// Unicorn reserves a 1 GiB translation buffer besides the emulated memory.
constexpr rlim_t addressSpaceAllowance = 1536ull << 20;

rlim_t currentAddressSpace()
{
    unsigned long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm) {
        if (fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    return (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
}

void limitChild()
{
    const rlimit cpu = {cpuSeconds, cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlim_t space = currentAddressSpace() + addressSpaceAllowance;
    const rlimit memory = {space, space};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

[[noreturn]] void runChild(int diskFd, const uint8_t sector0[512], int resultFd)
{
    limitChild();
    BootTrace trace = {};
    {
        TraceDisk disk(diskFd, sector0);
        PcMachine pc(disk, TraceLimits());
        pc.run(sector0, trace);
        trace.geometry[0] = disk.geometry().cylinders;
        trace.geometry[1] = disk.geometry().heads;
        trace.geometry[2] = disk.geometry().sectorsPerTrack;
        trace.geometryDependent = disk.geometryDependent();
    }
    const char* bytes = reinterpret_cast<const char*>(&trace);
    for (size_t left = sizeof trace; left > 0;) {
        ssize_t written = write(resultFd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            _exit(1);
        bytes += written;
        left -= (size_t)written;
    }
    _exit(0);  // no exit handlers: they belong to the parent
}

long nowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Reads the child's result until it is whole, the pipe closes or time is up.
size_t readResult(int fd, BootTrace* trace)
{
    char* bytes = reinterpret_cast<char*>(trace);
    size_t got = 0;
    const long deadline = nowMilliseconds() + parentDeadlineMilliseconds;
    while (got < sizeof *trace) {
        const long left = deadline - nowMilliseconds();
        if (left <= 0)
            break;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, (int)left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        ssize_t n = read(fd, bytes + got, sizeof *trace - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    return got;
}

BootTrace failed(const char* format, ...) __attribute__((format(printf, 1, 2)));

BootTrace failed(const char* format, ...)
{
    BootTrace trace = {};
    trace.outcome = BootOutcome::undecided;
    int used = snprintf(trace.how, sizeof trace.how, "the emulator failed: ");
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(trace.how + used, sizeof trace.how - (size_t)used, format, arguments);
    va_end(arguments);
    return trace;
}

}  // namespace

BootTrace traceBootCode(int diskFd, const uint8_t sector0[512])
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return failed("cannot make a pipe: %s", strerror(errno));
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        return failed("cannot start a process: %s", strerror(error));
    }
    if (child == 0) {
        close(ends[0]);
        runChild(diskFd, sector0, ends[1]);
    }
    close(ends[1]);
    BootTrace trace = {};
    const size_t got = readResult(ends[0], &trace);
    close(ends[0]);
    if (got != sizeof trace)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof trace)
        return trace;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return failed("it ran out of processor time");
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        return failed("it was killed by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    if (WIFSIGNALED(status))
        return failed("it did not end within %d ms", parentDeadlineMilliseconds);
    return failed("it ended with status %d before giving its result", WEXITSTATUS(status));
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
