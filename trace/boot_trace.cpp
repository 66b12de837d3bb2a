// traceBootCode: the emulated PC runs in a child process under limits, so that
// hostile boot code or an emulator fault can never take the caller down.
#include "boot_trace.h"

#include <errno.h>
#include <fcntl.h>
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

long monotonicMilliseconds()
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
    const long deadline = monotonicMilliseconds() + parentDeadlineMilliseconds;
    while (got < sizeof *trace) {
        const long left = deadline - monotonicMilliseconds();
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

BootTrace failed(EmulatorFailure failure, int number = 0)
{
    BootTrace trace = BootTrace();
    TraceEndDetail detail = TraceEndDetail();
    detail.failure = failure;
    detail.number = number;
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

}  // namespace

BootTrace traceBootCode(int diskFd, const uint8_t sector0[512])
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return failed(EmulatorFailure::noPipe, errno);
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        return failed(EmulatorFailure::noProcess, error);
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
        return settled(trace);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return failed(EmulatorFailure::outOfProcessorTime);
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        return failed(EmulatorFailure::killedBySignal, WTERMSIG(status));
    if (WIFSIGNALED(status))
        return failed(EmulatorFailure::missedDeadline, parentDeadlineMilliseconds);
    return failed(EmulatorFailure::endedEarly, WEXITSTATUS(status));
}
