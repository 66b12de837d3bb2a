// The emulator's child as a sandbox: work that does what a fault in the
// emulator could make it do (open a file, start a process, write the disk)
// is stopped, the disk stays as it was, and the child holds nothing of its
// parent's: no lock, no writable descriptor, no privilege, no life of its own.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child/child.h"
#include "proc_status.h"
#include "process.h"
#include "sector.h"

namespace {

const TraceChildLimits limits = {5, 20000, 256u << 20, 1000};
const std::string escaped = "/tmp/mbrtools-sandbox-escaped";

struct Answer {
    char bytes[512];
    long value;
};

// Reads sector 1 and answers with it: what the trace itself does.
int readSector(int diskFd, int resultFd, void*)
{
    Answer answer = {};
    answer.value = pread(diskFd, answer.bytes, sizeof answer.bytes, 512);
    return write(resultFd, &answer, sizeof answer) == (ssize_t)sizeof answer ? 0 : 1;
}

int openFile(int, int, void*) { return open(escaped.c_str(), O_CREAT | O_WRONLY, 0600) >= 0 ? 0 : 3; }

int startProcess(int, int, void*)
{
    const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0)
        _exit(0);
    return child > 0 ? 0 : 3;
}

int writeDisk(int diskFd, int, void*) { return write(diskFd, "hostile", 7) == 7 ? 0 : 3; }

int pwriteDisk(int diskFd, int, void*) { return pwrite(diskFd, "hostile", 7, 0) == 7 ? 0 : 3; }

// Standard error is /dev/null, and not the child's to write either.
int writeError(int, int, void*) { return write(2, "tcg fatal error\n", 16) == 16 ? 0 : 3; }

// Mapping the disk would reach it without pread.
int mapDisk(int diskFd, int, void*)
{
    return syscall(SYS_mmap, 0, 4096, 1, 1, diskFd, 0) != -1 ? 0 : 3;  // PROT_READ, MAP_SHARED
}

struct HostileCase {
    const char* name;
    TraceChildWork work;
};

const HostileCase hostileCases[] = {
    {"OpenAFile", openFile},       {"StartAProcess", startProcess}, {"WriteTheDisk", writeDisk},
    {"PwriteTheDisk", pwriteDisk}, {"WriteStandardError", writeError}, {"MapTheDisk", mapDisk},
};

// The disk opened for writing and locked, as a writer holds it.
struct LockedDisk {
    TempDir dir;
    std::string path = dir.path("disk.img");
    std::string image;
    int fd = -1;

    LockedDisk()
    {
        image.assign(8 * 512, '\0');
        image.replace(512, 6, "SECTOR");
        writeFile(path, image);
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~LockedDisk() { close(fd); }
};

class Sandbox : public testing::TestWithParam<HostileCase> {};

TEST_P(Sandbox, StopsTheWorkAndLeavesTheDisk)
{
    unlink(escaped.c_str());
    LockedDisk disk;
    Answer answer;
    ChildFailure failure = {};
    EXPECT_FALSE(runTraceChild(disk.fd, limits, GetParam().work, nullptr, &answer, sizeof answer,
                               &failure));
    EXPECT_EQ(failure.kind, EmulatorFailure::refusedSystemCall);
    EXPECT_EQ(readFile(disk.path), disk.image);
    EXPECT_NE(access(escaped.c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Trace, Sandbox, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

TEST(Sandbox, LetsTheWorkReadTheDiskAndAnswer)
{
    LockedDisk disk;
    Answer answer = {};
    ChildFailure failure = {};
    ASSERT_TRUE(runTraceChild(disk.fd, limits, readSector, nullptr, &answer, sizeof answer, &failure))
        << (int)failure.kind << " " << failure.number;
    EXPECT_EQ(answer.value, 512);
    EXPECT_EQ(std::string(answer.bytes, 6), "SECTOR");
}

// Gives its whole answer, then whatever a child hostile code took over may do.
void answerWhole(int resultFd)
{
    Answer answer = {};
    answer.value = 512;
    if (write(resultFd, &answer, sizeof answer) != (ssize_t)sizeof answer)
        _exit(1);
}

// Waits for ever without using processor time, which the kernel's limit
// would catch: on a futex that no one wakes, a call its sandbox allows.
[[noreturn]] void waitForEver()
{
    static int word = 0;
    for (;;)
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

int answerThenStay(int, int resultFd, void*)
{
    answerWhole(resultFd);
    waitForEver();
}

int answerThenMore(int, int resultFd, void*)
{
    answerWhole(resultFd);
    return write(resultFd, "more", 4) == 4 ? 0 : 1;
}

int answerThenFail(int, int resultFd, void*)
{
    answerWhole(resultFd);
    return 3;
}

struct AfterAnswerCase {
    const char* name;
    TraceChildWork work;
    EmulatorFailure failure;
    int number;
};

const AfterAnswerCase afterAnswerCases[] = {
    {"StaysForEver", answerThenStay, EmulatorFailure::missedDeadline, 1000},
    {"WritesMore", answerThenMore, EmulatorFailure::badReport, 0},
    {"EndsWithAFailure", answerThenFail, EmulatorFailure::endedEarly, 3},
};

class AfterItsAnswer : public testing::TestWithParam<AfterAnswerCase> {};

// A child whose whole answer came and that does not then end at once, with
// status 0, is not believed, and is ended: the caller, who may hold the
// disk's lock, never waits for it without end.
TEST_P(AfterItsAnswer, AChildThatDoesNotEndIsEndedAndNotBelieved)
{
    const AfterAnswerCase& c = GetParam();
    LockedDisk disk;
    Answer answer = {};
    ChildFailure failure = {};
    size_t received = 0;
    EXPECT_FALSE(runTraceChild(disk.fd, limits, c.work, nullptr, &answer, sizeof answer, &failure, &received));
    EXPECT_EQ(received, sizeof answer) << "the whole answer came";
    EXPECT_EQ(failure.kind, c.failure);
    EXPECT_EQ(failure.number, c.number);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(Trace, AfterItsAnswer, testing::ValuesIn(afterAnswerCases),
                         [](const testing::TestParamInfo<AfterAnswerCase>& param) { return param.param.name; });

// Opens a file to read, as the emulator library does to seed RDRAND's
// generator, and answers with the errno it got.
int readAFile(int, int resultFd, void*)
{
    Answer answer = {};
    const int fd = open("/proc/self/status", O_RDONLY);
    answer.value = fd >= 0 ? 0 : errno;
    return write(resultFd, &answer, sizeof answer) == (ssize_t)sizeof answer ? 0 : 1;
}

// Reading a file fails, as a call the system turned down, and the work goes on.
TEST(Sandbox, TurnsDownOpeningAFileToRead)
{
    LockedDisk disk;
    Answer answer = {};
    ChildFailure failure = {};
    ASSERT_TRUE(runTraceChild(disk.fd, limits, readAFile, nullptr, &answer, sizeof answer, &failure))
        << (int)failure.kind << " " << failure.number;
    EXPECT_EQ(answer.value, EACCES);
}

// Runs without a system call until it is killed.
int spin(int, int, void*)
{
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
}

std::string linkOf(const std::string& path)
{
    char target[512];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, (size_t)n) : "";
}

// A writer P with the disk locked runs the child, which spins; P is killed.
TEST(Sandbox, TheChildHoldsOnlyItsOwnAndDiesWithItsParent)
{
    LockedDisk disk;
    close(disk.fd);
    disk.fd = -1;
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(disk.path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            _exit(2);
        ChildFailure failure;
        Answer answer;
        runTraceChild(fd, limits, spin, nullptr, &answer, sizeof answer, &failure);
        _exit(0);
    }
    const pid_t child = childOf(writer, true);
    ASSERT_NE(child, 0) << "no sandboxed child";
    EXPECT_EQ(statusField(child, "NoNewPrivs"), "1");
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(statusField(child, set), "0000000000000000") << set;
    // Only a process with CAP_SETPCAP can shrink its bounding set.
    const unsigned long ownCapabilities = std::stoul(statusField(getpid(), "CapEff"), nullptr, 16);
    if (ownCapabilities & (1ul << 8))
        EXPECT_EQ(statusField(child, "CapBnd"), "0000000000000000");

    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    std::vector<std::string> names;
    if (DIR* folder = opendir(fds.c_str())) {
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    for (const char* standard : {"0", "1", "2"})
        EXPECT_EQ(linkOf(fds + "/" + standard), "/dev/null") << standard;
    EXPECT_EQ(linkOf(fds + "/3").rfind("pipe:", 0), 0u);
    EXPECT_EQ(linkOf(fds + "/4"), disk.path);
    std::ifstream info("/proc/" + std::to_string(child) + "/fdinfo/4");
    std::string fdinfo((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    const size_t flags = fdinfo.find("flags:\t");
    ASSERT_NE(flags, std::string::npos);
    EXPECT_EQ(std::stoul(fdinfo.substr(flags + 7), nullptr, 8) & O_ACCMODE, (unsigned long)O_RDONLY) << fdinfo;
    EXPECT_EQ(fdinfo.find("lock:"), std::string::npos) << "the child holds a lock: " << fdinfo;

    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(endsSoon(child)) << "the child outlived its parent";
    const int again = open(disk.path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0) << "the disk is still locked";
    close(again);
    if (!hasEnded(child))
        kill(child, SIGKILL);
}

}  // namespace
