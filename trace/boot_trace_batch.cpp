// traceBootCodes: several traces in one child process under limits, because
// starting a child costs more than a short trace itself.
#include "boot_trace.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pc_machine.h"

namespace {

// Each trace gets what traceBootCode's child gets: twice the processor time
// that the emulation grants working code, and the deadline, counted from the
// end of the trace before it.
constexpr rlim_t cpuSecondsPerTrace = 2 * ((TraceLimits().workingMilliseconds + 999) / 1000);
static_assert(traceDeadlineMilliseconds >= 2 * 1000 * cpuSecondsPerTrace,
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

rlim_t usedCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (rlim_t)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
}

// The hard limit covers every trace; the soft one is moved on before each.
void limitChild(size_t count)
{
    const rlimit cpu = {cpuSecondsPerTrace, cpuSecondsPerTrace * (rlim_t)count + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlim_t space = currentAddressSpace() + addressSpaceAllowance;
    const rlimit memory = {space, space};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

void grantCpuForNextTrace()
{
    rlimit cpu = {};
    getrlimit(RLIMIT_CPU, &cpu);
    const rlim_t wanted = usedCpuSeconds() + cpuSecondsPerTrace;
    cpu.rlim_cur = wanted < cpu.rlim_max ? wanted : cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t)written;
    }
    return true;
}

[[noreturn]] void runChild(int diskFd, const uint8_t (*sectors)[512], size_t count, int resultFd)
{
    limitChild(count);
    for (size_t i = 0; i < count; ++i) {
        grantCpuForNextTrace();
        BootTrace trace = {};
        {
            TraceDisk disk(diskFd, sectors[i]);
            PcMachine pc(disk, TraceLimits());
            pc.run(sectors[i], trace);
        }
        if (!writeAll(resultFd, &trace, sizeof trace))
            _exit(1);
    }
    _exit(0);  // no exit handlers: they belong to the parent
}

long nowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Reads one result until it is whole, the pipe closes or time is up.
bool readResult(int fd, BootTrace* trace)
{
    char* bytes = reinterpret_cast<char*>(trace);
    size_t got = 0;
    const long deadline = nowMilliseconds() + traceDeadlineMilliseconds;
    while (got < sizeof *trace) {
        const long left = deadline - nowMilliseconds();
        if (left <= 0)
            return false;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, (int)left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        ssize_t n = read(fd, bytes + got, sizeof *trace - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    return true;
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

// Runs the traces in one child until it ends or fails; returns how many it
// finished. The trace it failed on, if any, then holds how it failed.
size_t traceInOneChild(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        traces[0] = failed("cannot make a pipe: %s", strerror(errno));
        return 0;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        traces[0] = failed("cannot start a process: %s", strerror(error));
        return 0;
    }
    if (child == 0) {
        close(ends[0]);
        runChild(diskFd, sectors, count, ends[1]);
    }
    close(ends[1]);
    size_t done = 0;
    while (done < count && readResult(ends[0], &traces[done]))
        ++done;
    close(ends[0]);
    if (done < count)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (done == count)
        return done;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        traces[done] = failed("it ran out of processor time");
    else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        traces[done] = failed("it was killed by signal %d (%s)", WTERMSIG(status),
                              strsignal(WTERMSIG(status)));
    else if (WIFSIGNALED(status))
        traces[done] = failed("it did not end within %d ms", traceDeadlineMilliseconds);
    else
        traces[done] = failed("it ended with status %d before giving its result",
                              WEXITSTATUS(status));
    return done;
}

}  // namespace

// Code that crashes the emulator fails only its own trace: the traces after
// it run in a new child.
void traceBootCodes(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces)
{
    size_t next = 0;
    while (next < count)
        next += traceInOneChild(diskFd, sectors + next, count - next, traces + next) + 1;
}
