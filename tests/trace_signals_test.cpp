// mbrtrace and mbrinval killed while their trace runs: the trace's child ends
// with them (before them, for the signals they can catch), the program dies of
// the signal it was sent, and the disk is another writer's at once, unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_programs.h"
#include "proc_status.h"
#include "sector.h"

namespace {

// A boot record whose code keeps reading the disk, with a bootable entry for
// mbrinval to change: either program then traces it until a limit.
std::string busyDisk(const TempDir& dir)
{
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 15, 63, 1000}});
    const std::string code = readFile(std::string(TRACE_CODE_DIR) + "/read_forever.bin");
    memcpy(&sector, code.data(), code.size());
    std::string image(2048 * 512, '\0');
    memcpy(&image[0], &sector, sizeof sector);
    const std::string path = dir.path("disk.img");
    writeFile(path, image);
    return path;
}

pid_t start(const std::string& program, const std::string& disk)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.c_str(), program.c_str(), disk.c_str(), (char*)nullptr);
        _exit(127);
    }
    return pid;
}

struct KillCase {
    const char* name;
    const std::string* program;
    int signal;
};

const KillCase killCases[] = {
    {"mbrtraceSIGINT", &mbrtrace, SIGINT},   {"mbrtraceSIGTERM", &mbrtrace, SIGTERM},
    {"mbrtraceSIGKILL", &mbrtrace, SIGKILL}, {"mbrinvalSIGINT", &mbrinval, SIGINT},
    {"mbrinvalSIGTERM", &mbrinval, SIGTERM}, {"mbrinvalSIGKILL", &mbrinval, SIGKILL},
};

class KilledDuringTrace : public testing::TestWithParam<KillCase> {};

TEST_P(KilledDuringTrace, LeavesNoChildAndNoLock)
{
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string disk = busyDisk(dir);
    const std::string image = readFile(disk);
    const pid_t program = start(*c.program, disk);
    ASSERT_GT(program, 0);
    const pid_t child = childOf(program, false);
    ASSERT_NE(child, 0) << "no trace running";

    kill(program, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << "status " << status << ": the program did not die of its signal";
    if (c.signal == SIGKILL)
        EXPECT_TRUE(endsSoon(child)) << "the trace's child outlived its parent";
    else
        EXPECT_TRUE(hasEnded(child)) << "the trace's child was still running when its parent ended";

    // A second writer takes the disk without waiting.
    const int fd = open(disk.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the disk is still locked";
    close(fd);
    EXPECT_EQ(readFile(disk), image);
    if (!hasEnded(child))
        kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Trace, KilledDuringTrace, testing::ValuesIn(killCases),
                         [](const testing::TestParamInfo<KillCase>& param) { return param.param.name; });

}  // namespace
