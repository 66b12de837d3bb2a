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

// Another program's record lock (a POSIX lock, or an open file description
// lock as QEMU takes) keeps the writers off the disk as the lock they share
// does: they wait, then refuse with the holder's name and PID, and write
// nothing. Both kinds at once, each on its own image, so that the test waits
// once. The readers read beside such a lock.
TEST(Lock, AnotherProgramsRecordLockIsWaitedForThenRefused)
{
    TempDir dir;
    auto refusal = [&](RecordLock kind, const std::string& name) {
        const std::string disk = dir.path(name);
        writeImage(disk, active, 4096);
        HeldRecordLock lock(disk, kind);
        EXPECT_TRUE(lock.held()) << name;
        ProcessResult listed = runOn(mbrlist, disk, {"--raw"});
        EXPECT_EQ(listed.status, 0) << name << ": " << listed.errors;
        auto start = std::chrono::steady_clock::now();
        ProcessResult result = runOn(mbrinval, disk);
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, 9.5) << name;
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.output, "") << name;
        EXPECT_EQ(result.errors, "mbrinval: " + disk + ": locked by another program, waiting up to 10 seconds\n" +
                                     "mbrinval: " + disk + ": locked by another program (" + lockHolderName +
                                     ", PID " + std::to_string(lock.pid()) + ")\n")
            << name;
        EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(active)) << name;
    };
    auto posix = std::async(std::launch::async, refusal, RecordLock::posix, "posix.img");
    auto ofd = std::async(std::launch::async, refusal, RecordLock::openFileDescription, "ofd.img");
    posix.get();
    ofd.get();
}

// A virtual machine running on the image: QEMU holds its locks, and mbrinval
// neither writes it nor waits for ever, as qemu-img refuses it; --json says
// so as its object. Once QEMU has gone, the image is the writers' again.
TEST(Lock, AVirtualMachineHoldingTheImageIsNotWritten)
{
    if (access(qemuPath.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << qemuPath;
    TempDir dir;
    const std::string disk = dir.path("vm.img");
    writeImage(disk, active, 1 << 20);
    {
        QemuOnImage qemu(disk);
        ASSERT_TRUE(qemu.holding()) << "QEMU took no lock on the image";
        EXPECT_EQ(runOn(mbrtrace, disk).status, 0) << "reading beside the machine";
        ProcessResult result = runOn(mbrinval, disk, {"--json"});
        const std::string holder =
            "locked by another program (qemu-system-x86, PID " + std::to_string(qemu.pid()) + ")";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "mbrinval: " + disk + ": locked by another program, waiting up to 10 seconds\n" +
                                     "mbrinval: " + disk + ": " + holder + "\n");
        EXPECT_NE(result.output.find("\"result\": \"locked\""), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("\"reason\": \"" + holder + "\", \"status\": 1}"), std::string::npos)
            << result.output;
        EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(active)) << "the machine's disk was written";
    }
    ProcessResult result = runOn(mbrinval, disk);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(invalid));
}

// While a writer holds the disk, a virtual machine cannot start on it: its
// lock is met by the writer's.
TEST(Lock, AVirtualMachineCannotStartOnADiskBeingWritten)
{
    if (access(qemuPath.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << qemuPath;
    TempDir dir;
    const std::string disk = dir.path("vm.img");
    writeImage(disk, active, 1 << 20);
    auto run = std::async(std::launch::async, [&] {
        return runProgram(mbrinval, {}, {{"MBR_DISK", disk},
                                         {"LD_PRELOAD", FAULT_INJECT_PATH},
                                         {"MBR_FAULT", "pause-after-read"},
                                         {"MBR_FAULT_READY", dir.path("ready")},
                                         {"MBR_FAULT_GO", dir.path("go")}});
    });
    for (int waited = 0; waited < 1000 && !exists(dir.path("ready")); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(exists(dir.path("ready"))) << "the writer never read the disk";
    // Bounded, in case QEMU were let in: it would wait stopped (-S) for ever.
    ProcessResult qemu = runProgram("/usr/bin/timeout",
                                    {"30", qemuPath, "-machine", "accel=tcg", "-display", "none", "-nic", "none",
                                     "-nodefaults", "-S", "-drive", "file=" + disk + ",format=raw,if=ide"});
    writeFile(dir.path("go"), "");
    ProcessResult result = run.get();
    EXPECT_EQ(qemu.status, 1) << qemu.errors;
    // "Failed to lock byte 100", or "Failed to get "write" lock" on a QEMU that tests before it locks.
    EXPECT_NE(qemu.errors.find(disk + ",format=raw,if=ide: Failed to "), std::string::npos) << qemu.errors;
    EXPECT_NE(qemu.errors.find(" lock"), std::string::npos) << qemu.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(invalid));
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

namespace {

// A sector that is no partition table, where the writer has nothing to
// change (or refuses), is said to be none before its line: mbrvalid's
// "validated" then never reads as if a table were there. The notes come
// first on one pipe too.
struct NoTableCase {
    const char* name;
    std::string program;
    BootRecord sector;
    Arguments options;
    std::string output;  // standard output and error on one pipe; DISK for the disk
};

void PrintTo(const NoTableCase& c, std::ostream* out) { *out << c.name; }

BootRecord withoutSignature(BootRecord sector)
{
    sector.signature[1] = 0x00;
    return sector;
}

BootRecord fatBootSector(BootRecord sector)
{
    const uint8_t start[] = {0xEB, 0x3C, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't',
                             0x00, 0x02, 0x04, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0xF8};
    memcpy(sector.bootCode, start, sizeof start);
    return sector;
}

const char noSignatureNote[] = "no boot signature 55AAh in bytes 510 and 511: not a partition table\n";

class NoPartitionTable : public testing::TestWithParam<NoTableCase> {};

TEST_P(NoPartitionTable, IsSaidBeforeTheLine)
{
    const NoTableCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    writeImage(disk, c.sector, 4096);
    Arguments arguments = c.options;
    arguments.push_back(disk);
    StreamSetup onePipe;
    onePipe.onePipe = true;
    ProcessResult result = runProgram(c.program, arguments, onePipe);
    std::string expected = c.output;
    for (size_t at; (at = expected.find("DISK")) != std::string::npos;)
        expected.replace(at, 4, disk);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(readFile(disk).substr(0, 512), bytesOf(c.sector));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, NoPartitionTable,
    testing::Values(
        NoTableCase{"ValidatedWithoutSignature", mbrvalid, withoutSignature(active), {},
                    "mbrvalid: DISK: " + std::string(noSignatureNote) + validatedMessage},
        NoTableCase{"ValidatedWithoutSignatureInADryRun", mbrvalid, withoutSignature(active), {"--dry-run"},
                    "mbrvalid: DISK: " + std::string(noSignatureNote) + validatedMessage +
                        "Dry run - nothing written\n"},
        NoTableCase{"NoneBootableWithoutSignature", mbrinval, withoutSignature(sectorWith({{0x00, 1, 1, 0, 0x06}})),
                    {"-n"}, "mbrinval: DISK: " + std::string(noSignatureNote) + noneBootableMessage +
                                "Dry run - nothing written\n"},
        NoTableCase{"ValidatedFatBootSector", mbrvalid, fatBootSector(active), {},
                    "mbrvalid: DISK: a FAT file system boot sector, not a partition table\n" +
                        std::string(validatedMessage)},
        NoTableCase{"RefusedWithoutSignature", mbrinval, withoutSignature(sectorWith({{0x80, 0, 0, 0, 0x00}})), {},
                    "mbrinval: DISK: " + std::string(noSignatureNote) +
                        "Partition 1 cannot be invalidated - system id 00h\n"
                        "mbrinval: DISK: partition 1 is bootable with system id 00h, which reads as a normal "
                        "entry once swapped: nothing written\n"},
        NoTableCase{"PlainTableSaysNothing", mbrvalid, active, {}, validatedMessage}),
    [](const testing::TestParamInfo<NoTableCase>& param) { return std::string(param.param.name); });

}  // namespace
