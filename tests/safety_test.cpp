// What keeps the Linux programs to the disk the user meant: one open for the
// read and the write, the lock that partitioning tools share, and the boot
// signature.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "devices.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

const BootRecord active = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 63, 100737}});
const BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 63, 100737}});

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The disk is a symlink that is pointed elsewhere between the read and the
// write: the write still goes to the file that was read.
TEST(OneOpen, ARetargetedSymlinkDoesNotMoveTheWrite)
{
    TempDir dir;
    writeImage(dir.path("a.img"), active, 4096);
    writeImage(dir.path("b.img"), active, 4096);
    ASSERT_EQ(symlink(dir.path("a.img").c_str(), dir.path("disk").c_str()), 0);

    auto run = std::async(std::launch::async, [&] {
        return runProgram(mbrinval, {}, {{"MBR_DISK", dir.path("disk")},
                                         {"LD_PRELOAD", FAULT_INJECT_PATH},
                                         {"MBR_FAULT", "pause-after-read"},
                                         {"MBR_FAULT_READY", dir.path("ready")},
                                         {"MBR_FAULT_GO", dir.path("go")}});
    });
    for (int waited = 0; waited < 1000 && !exists(dir.path("ready")); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(dir.path("ready"))) << "the program never read the disk";
    ASSERT_EQ(unlink(dir.path("disk").c_str()), 0);
    ASSERT_EQ(symlink(dir.path("b.img").c_str(), dir.path("disk").c_str()), 0);
    writeFile(dir.path("go"), "");

    ProcessResult result = run.get();
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(readFile(dir.path("a.img")).substr(0, 512), bytesOf(invalid));
    EXPECT_EQ(readFile(dir.path("b.img")).substr(0, 512), bytesOf(active));
}

// Another program holds the lock for a while, as the flock command does.
TEST(Lock, WaitsForALockThatIsReleased)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    HeldLock lock(disk, 3);
    auto start = std::chrono::steady_clock::now();
    ProcessResult result = runOn(mbrinval, disk);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(waited, 0.5) << "the program did not wait for the lock";
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(invalid));
}

TEST(Lock, GivesUpOnALockThatIsHeldAndWritesNothing)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    HeldLock lock(disk, 30);
    auto start = std::chrono::steady_clock::now();
    ProcessResult result = runOn(mbrinval, disk);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "mbrinval: " + disk +
                                 ": locked by another program, waiting up to 10 seconds\n"
                                 "mbrinval: " + disk + ": locked by another program (flock, PID " +
                                 std::to_string(lock.pid()) + ")\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_GE(waited, 9.5);
    EXPECT_LT(waited, 20.0);
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(active));
}

// The lister shares the lock: it reads beside another reader.
TEST(Lock, TheListerTakesASharedLockBeforeReading)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    ProcessResult result = runProgram(mbrlist, {"--raw"}, {{"MBR_DISK", disk},
                                                          {"LD_PRELOAD", FAULT_INJECT_PATH},
                                                          {"MBR_FAULT_LOG", dir.path("calls.log")}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir.path("calls.log")), "open read\nflock sh\npread 0 512\nclose\n");
}

// Bytes 510 and 511 are not 55h AAh: whatever is at sector 0, it is not
// written, though it is listed.
TEST(Signature, ASectorWithoutItIsNeverWritten)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    for (const auto& [program, sector] : {std::pair{mbrinval, active}, std::pair{mbrvalid, invalid}}) {
        BootRecord unsigned_ = sector;
        unsigned_.signature[0] = 0x00;
        unsigned_.signature[1] = 0x00;
        writeImage(disk, unsigned_, 4096);
        ProcessResult result = runOn(program, disk, {"--backup", dir.path("backup.mbr")});
        EXPECT_EQ(result.output, noSignature) << nameOf(program);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(unsigned_));
        EXPECT_FALSE(exists(dir.path("backup.mbr"))) << "no backup when nothing is written";
        EXPECT_EQ(runOn(mbrlist, disk, {"--raw"}).status, 0);
    }
}

}  // namespace
