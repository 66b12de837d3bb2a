// runTraceChild: the emulator's process, its descriptors and signals, and the
// parent's side of the pipe it answers through.
#include "child/child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "child/sandbox.h"

namespace {

// The child's first bytes on the pipe: whether it entered its sandbox.
struct SetUpReport {
    char step[48];  // empty when it did
    int32_t error;
};

// Signals that end the caller: the child must end before it does.
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int endingSignalCount = sizeof endingSignals / sizeof endingSignals[0];

volatile sig_atomic_t caughtSignal = 0;

void noteSignal(int signal) { caughtSignal = signal; }

// While a child runs, the ending signals are blocked except while the parent
// waits for the child's answer, and then only noted; those the caller ignores
// or handles itself stay as they were.
struct SignalGuard {
    struct sigaction before[endingSignalCount];
    bool noted[endingSignalCount];  // the caller left it at its default
    sigset_t maskBefore;
    sigset_t waiting;  // the mask while the parent waits

    SignalGuard()
    {
        caughtSignal = 0;
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal : endingSignals)
            sigaddset(&ending, signal);
        sigprocmask(SIG_BLOCK, &ending, &maskBefore);
        waiting = maskBefore;
        struct sigaction noting = {};
        noting.sa_handler = noteSignal;
        sigfillset(&noting.sa_mask);
        for (int k = 0; k < endingSignalCount; ++k) {
            sigaction(endingSignals[k], nullptr, &before[k]);
            noted[k] = before[k].sa_handler == SIG_DFL;
            if (noted[k]) {
                sigaction(endingSignals[k], &noting, nullptr);
                sigdelset(&waiting, endingSignals[k]);
            }
        }
    }
    // After the child has ended: the caller's dispositions and mask again, and
    // a noted signal ends the caller as it would have.
    ~SignalGuard()
    {
        for (int k = 0; k < endingSignalCount; ++k) {
            if (noted[k])
                sigaction(endingSignals[k], &before[k], nullptr);
        }
        if (caughtSignal != 0)
            endAsTheSignalWould(caughtSignal);
        sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    }
    [[noreturn]] static void endAsTheSignalWould(int signal)
    {
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        _exit(128 + signal);
    }
};

long nowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Waits until fd can be read, time is up or an ending signal was noted; the
// signals are let through only inside ppoll.
bool readable(int fd, long deadline, const sigset_t& waiting)
{
    while (caughtSignal == 0) {
        const long left = deadline - nowMilliseconds();
        if (left <= 0)
            return false;
        const timespec wait = {left / 1000, (left % 1000) * 1000000};
        pollfd ready = {fd, POLLIN, 0};
        const int polled = ppoll(&ready, 1, &wait, &waiting);
        if (polled < 0 && errno == EINTR)
            continue;
        return polled > 0;
    }
    return false;
}

// Reads until `size` bytes came, the pipe closed, time is up or an ending
// signal was noted.
size_t readAll(int fd, void* into, size_t size, long deadline, const sigset_t& waiting)
{
    char* bytes = static_cast<char*>(into);
    size_t got = 0;
    while (got < size && readable(fd, deadline, waiting)) {
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    return got;
}

// After its whole result the child has only to end, which closes its end of
// the pipe: whether it did by the deadline, or wrote more, or neither.
enum class AfterResult { closed, wroteMore, stayed };

AfterResult waitForTheEnd(int fd, long deadline, const sigset_t& waiting)
{
    while (readable(fd, deadline, waiting)) {
        char more;
        const ssize_t n = read(fd, &more, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0 ? AfterResult::closed : AfterResult::wroteMore;
    }
    return AfterResult::stayed;
}

// The disk once more, read-only and without the lock, which belongs to the
// caller's open file description: opened through the caller's descriptor, so
// that it is the same file and never another one of the same name.
int openReadOnlyAgain(int diskFd, ChildFailure* failure)
{
    char path[40];
    snprintf(path, sizeof path, "/proc/self/fd/%d", diskFd);
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *failure = {EmulatorFailure::noDiskCopy, errno};
        return -1;
    }
    struct stat locked, opened;
    if (fstat(diskFd, &locked) != 0 || fstat(fd, &opened) != 0 || locked.st_dev != opened.st_dev ||
        locked.st_ino != opened.st_ino || locked.st_rdev != opened.st_rdev) {
        close(fd);
        *failure = {EmulatorFailure::diskCopyDiffers, 0};
        return -1;
    }
    return fd;
}

// Standard input, output and error on /dev/null, so that nothing a library
// prints reaches the user or the result; then the pipe and the disk, and no
// other descriptor.
bool keepOnlyOwnDescriptors(int resultFd, int diskFd)
{
    enum { aboveAll = 16 };
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    const int result = fcntl(resultFd, F_DUPFD_CLOEXEC, aboveAll);
    const int disk = diskFd >= 0 ? fcntl(diskFd, F_DUPFD_CLOEXEC, aboveAll) : -1;
    const int nullCopy = fcntl(null, F_DUPFD_CLOEXEC, aboveAll);
    if (result < 0 || (diskFd >= 0 && disk < 0) || nullCopy < 0)
        return false;
    for (int standard = 0; standard <= 2; ++standard) {
        if (dup2(nullCopy, standard) != standard)
            return false;
    }
    if (dup2(result, traceChildResultFd) != traceChildResultFd)
        return false;
    if (disk >= 0 && dup2(disk, traceChildDiskFd) != traceChildDiskFd)
        return false;
    const int firstOther = disk >= 0 ? traceChildDiskFd + 1 : traceChildDiskFd;
    if (close_range((unsigned)firstOther, ~0u, 0) == 0)
        return true;
    // Kernels before 5.9.
    for (int fd = firstOther; fd < (int)sysconf(_SC_OPEN_MAX); ++fd)
        close(fd);
    return true;
}

[[noreturn]] void runChild(pid_t parent, int diskFd, int resultFd, const TraceChildLimits& limits,
                           TraceChildWork work, void* context)
{
    // The parent may have died before the child asked to die with it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent)
        _exit(1);
    // The caller's noting is the parent's; what the caller ignores stays ignored.
    for (int signal : endingSignals) {
        struct sigaction now;
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == noteSignal)
            ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    SetUpReport report = {};
    SandboxFailure failure = {};
    if (!keepOnlyOwnDescriptors(resultFd, diskFd)) {
        failure = {"keep only its own descriptors", errno};
        resultFd = traceChildResultFd;
    } else {
        resultFd = traceChildResultFd;
        diskFd = diskFd >= 0 ? traceChildDiskFd : -1;
        const SandboxPlan plan = {resultFd, diskFd, limits.cpuSeconds, limits.addressSpaceAllowance};
        enterSandbox(plan, &failure);
    }
    if (failure.step) {
        snprintf(report.step, sizeof report.step, "%s", failure.step);
        report.error = failure.error;
    }
    if (!writeTraceResult(resultFd, &report, sizeof report) || failure.step)
        _exit(1);
    _exit(work(diskFd, resultFd, context));
}

ChildFailure failureOf(int status, const TraceChildLimits& limits, bool late)
{
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return {EmulatorFailure::outOfProcessorTime, 0};
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return {EmulatorFailure::refusedSystemCall, 0};
    if (WIFSIGNALED(status) && !(late && WTERMSIG(status) == SIGKILL))
        return {EmulatorFailure::killedBySignal, WTERMSIG(status)};
    if (WIFSIGNALED(status))
        return {EmulatorFailure::missedDeadline, limits.deadlineMilliseconds};
    return {EmulatorFailure::endedEarly, WEXITSTATUS(status)};
}

}  // namespace

bool runTraceChild(int diskFd, const TraceChildLimits& limits, TraceChildWork work, void* context,
                   void* result, size_t size, ChildFailure* failure, size_t* received)
{
    size_t got = 0;
    if (received)
        *received = 0;
    const int readOnly = diskFd >= 0 ? openReadOnlyAgain(diskFd, failure) : -1;
    if (diskFd >= 0 && readOnly < 0)
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *failure = {EmulatorFailure::noPipe, errno};
        if (readOnly >= 0)
            close(readOnly);
        return false;
    }
    int status = 0;
    bool whole = false, late = false;
    AfterResult after = AfterResult::stayed;
    SetUpReport report = {};
    {
        SignalGuard guard;
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0)
            runChild(parent, readOnly, ends[1], limits, work, context);
        const int error = errno;
        close(ends[1]);
        if (readOnly >= 0)
            close(readOnly);
        if (child < 0) {
            close(ends[0]);
            *failure = {EmulatorFailure::noProcess, error};
            return false;
        }
        const long deadline = nowMilliseconds() + limits.deadlineMilliseconds;
        const bool reported = readAll(ends[0], &report, sizeof report, deadline, guard.waiting) == sizeof report;
        if (reported && report.step[0] == '\0')
            got = readAll(ends[0], result, size, deadline, guard.waiting);
        whole = got == size;
        late = nowMilliseconds() >= deadline;
        if (whole && caughtSignal == 0)
            after = waitForTheEnd(ends[0], nowMilliseconds() + limits.endMilliseconds, guard.waiting);
        close(ends[0]);
        // Ended in any case, so that the wait is bounded: a child that closed
        // its end of the pipe is ending, and keeps the status it ends with.
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }  // a noted signal ends the caller here, after its child
    if (received)
        *received = got;
    if (report.step[0] != '\0') {
        report.step[sizeof report.step - 1] = '\0';
        *failure = {EmulatorFailure::noSandbox, report.error};
        return false;
    }
    if (whole && after == AfterResult::closed && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (whole && after == AfterResult::wroteMore)
        *failure = {EmulatorFailure::badReport, 0};
    else if (whole && after == AfterResult::stayed)
        *failure = {EmulatorFailure::missedDeadline, limits.endMilliseconds};
    else
        *failure = failureOf(status, limits, late);
    return false;
}

bool writeTraceResult(int fd, const void* from, size_t size)
{
    const char* bytes = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t)written;
    }
    return true;
}
