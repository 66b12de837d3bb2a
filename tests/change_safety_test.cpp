// The writers on Linux touch only the disk that was named, and only a whole
// one; their backup is whole or absent; every failure says why; the kernel is
// asked to re-read the table it keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <future>
#include <thread>

#include "devices.h"
#include "host_programs.h"
#include "messages.h"
#include "sector.h"

namespace {

const BootRecord active = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 99, 2048, 4096},
                                      {0x00, 0, 0, 0, 0x83, 0, 0, 0, 6144, 4096}});
const BootRecord invalid = sectorWith({{0x06, 1, 1, 0, 0x80, 15, 63, 99, 2048, 4096},
                                       {0x00, 0, 0, 0, 0x83, 0, 0, 0, 6144, 4096}});

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string sectorOf(const std::string& path) { return readFile(path).substr(0, 512); }

// Every refusal and failure of a writer adds one line saying why.
struct ReasonCase {
    const char* name;
    BootRecord sector;
    std::string program;
    const char* message;
    const char* reason;
};

std::string caseName(const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; }
void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class Reasons : public testing::TestWithParam<ReasonCase> {};

TEST_P(Reasons, AreGivenOnStandardError)
{
    const ReasonCase& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, c.sector, 4096);
    ProcessResult result = runOn(c.program, disk);
    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(result.errors, nameOf(c.program) + ": " + disk + ": " + c.reason + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(sectorOf(disk), bytesOf(c.sector)) << "nothing written";
}

BootRecord withoutSignature(BootRecord sector)
{
    sector.signature[1] = 0x00;
    return sector;
}

BootRecord fatBootSector(const BootRecord& table)
{
    BootRecord sector = table;
    const uint8_t start[] = {0xEB, 0x3C, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't',
                             0x00, 0x02, 0x04, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0xF8};
    memcpy(sector.bootCode, start, sizeof start);
    return sector;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, Reasons,
    testing::Values(
        ReasonCase{"RefusalOfSystemId00", sectorWith({{0x80, 0, 0, 0, 0x06}, {0x80, 0, 0, 0, 0x00}}),
                   mbrinval, "Partition 2 cannot be invalidated - system id 00h\n",
                   "partition 2 is bootable with system id 00h, which reads as a normal entry "
                   "once swapped: nothing written"},
        ReasonCase{"MissingSignatureInvalidating", withoutSignature(active), mbrinval, noSignature,
                   "no boot signature 55AAh in bytes 510 and 511: not a partition table"},
        ReasonCase{"MissingSignatureValidating", withoutSignature(invalid), mbrvalid, noSignature,
                   "no boot signature 55AAh in bytes 510 and 511: not a partition table"},
        ReasonCase{"FatBootSectorInvalidating", fatBootSector(active), mbrinval,
                   notPartitionTableMessage, "a FAT file system boot sector"},
        ReasonCase{"FatBootSectorValidating", fatBootSector(invalid), mbrvalid,
                   notPartitionTableMessage, "a FAT file system boot sector"}),
    caseName);

// Another program that takes no lock writes sector 0 while a writer weighs
// and traces it (here the fault-injecting library, through a descriptor of
// its own, just before one of the writer's reads of sector 0). The writer
// reads the sector again before the backup and before the write: it writes
// nothing, leaves no backup, says why and ends with status 1, and what the
// other program wrote stays.
struct ChangedMeanwhileCase {
    const char* name;
    std::string program;
    BootRecord sector;
    bool backup;
    int changeAt;       // the writer's read of sector 0 before which the other program writes
    const char* calls;  // the writer's calls on the disk after the open and the lock
    const char* after;  // the end of the reason, past what every case says
};

void PrintTo(const ChangedMeanwhileCase& c, std::ostream* out) { *out << c.name; }

class ChangedMeanwhile : public testing::TestWithParam<ChangedMeanwhileCase> {};

TEST_P(ChangedMeanwhile, NothingIsWrittenAndNoBackupIsLeft)
{
    const ChangedMeanwhileCase& c = GetParam();
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    const std::string backup = dir.path("before.mbr");
    writeImage(disk, c.sector, 4096);
    std::string changed = readFile(disk);
    for (int i = 440; i < 444; ++i)
        changed[i] = (char)~changed[i];
    Arguments options;
    if (c.backup)
        options = {"--backup", backup};
    const Environment faults = {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                                {"MBR_FAULT", "sector-changes"}, {"MBR_FAULT_CHANGE_AT", std::to_string(c.changeAt)},
                                {"MBR_FAULT_LOG", dir.path("calls.log")}};
    ProcessResult result = runOn(c.program, disk, options, faults);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              nameOf(c.program) + ": " + disk +
                  ": the boot record changed since it was read (another program wrote it meanwhile): nothing "
                  "written" + c.after + "\n");
    EXPECT_EQ(readFile(dir.path("calls.log")), std::string("open readwrite\nflock ex\n") + c.calls);
    EXPECT_TRUE(readFile(disk) == changed) << "the other program's change undone";
    EXPECT_FALSE(exists(backup)) << "a backup of a sector that was not written";

    // The same in JSON, by its own result.
    writeImage(disk, c.sector, 4096);
    options.push_back("--json");
    result = runOn(c.program, disk, options, faults);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\"result\": \"changed_meanwhile\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\"backup\": null"), std::string::npos) << result.output;
    EXPECT_TRUE(readFile(disk) == changed);
}

#define READ_AND_VIEWED "pread 0 512\npread 512 512\n"
#define CHANGED "sector 0 changed by another program\n"

INSTANTIATE_TEST_SUITE_P(
    Writers, ChangedMeanwhile,
    testing::Values(
        ChangedMeanwhileCase{"BeforeTheWrite", mbrinval, active, false, 2,
                             READ_AND_VIEWED CHANGED "pread 0 512\nclose\n", ""},
        ChangedMeanwhileCase{"BeforeTheWriteOfTheValidator", mbrvalid, invalid, false, 2,
                             READ_AND_VIEWED CHANGED "pread 0 512\nclose\n", ""},
        ChangedMeanwhileCase{"BeforeTheBackup", mbrinval, active, true, 2,
                             READ_AND_VIEWED CHANGED "pread 0 512\nclose\n", ""},
        ChangedMeanwhileCase{"AfterTheBackup", mbrinval, active, true, 3,
                             READ_AND_VIEWED "pread 0 512\n" CHANGED "pread 0 512\nclose\n",
                             "; the backup made of it before was removed"}),
    [](const testing::TestParamInfo<ChangedMeanwhileCase>& param) { return std::string(param.param.name); });

// Unchanged, the sector read again lets the write go on.
TEST(ChangedMeanwhile, AnUnchangedSectorIsWritten)
{
    TempDir dir;
    const std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    ProcessResult result = runOn(mbrinval, disk, {"--backup", dir.path("before.mbr")},
                                 {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                                  {"MBR_FAULT", "sector-changes"}, {"MBR_FAULT_CHANGE_AT", "4"}});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(sectorOf(disk), bytesOf(invalid));
    EXPECT_EQ(readFile(dir.path("before.mbr")), bytesOf(active));
}

// A kill or a failure at any step of making the backup leaves either no file
// under its name or the whole sector as read, and never a changed disk.
struct BackupStep {
    const char* step;
    const char* action;
};

std::string stepName(const testing::TestParamInfo<BackupStep>& info)
{
    std::string name = std::string(info.param.action) + "_at_" + info.param.step;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

void PrintTo(const BackupStep& c, std::ostream* out) { *out << c.action << " at " << c.step; }

class BackupInterrupted : public testing::TestWithParam<BackupStep> {};

TEST_P(BackupInterrupted, LeavesNoFileOrAWholeOne)
{
    const BackupStep& c = GetParam();
    TempDir dir;
    std::string disk = dir.path("disk.img");
    std::string backup = dir.path("before.mbr");
    writeImage(disk, active, 4096);
    ProcessResult result =
        runOn(mbrinval, disk, {"--backup", backup},
              {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
               {"MBR_FAULT_BACKUP_STEP", c.step}, {"MBR_FAULT_BACKUP_ACTION", c.action},
               {"MBR_FAULT_LOG", dir.path("calls.log")}});
    EXPECT_NE(readFile(dir.path("calls.log")).find(std::string("backup ") + c.step + " broken"),
              std::string::npos)
        << "the step was never reached";
    EXPECT_EQ(sectorOf(disk), bytesOf(active)) << "the disk changed without a whole backup";
    if (std::string(c.action) == "kill") {
        EXPECT_EQ(result.status, 128 + SIGKILL);
        if (exists(backup)) {
            EXPECT_EQ(readFile(backup), bytesOf(active)) << "a backup that is not whole";
        }
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(exists(backup)) << "a failed backup left a file";
        EXPECT_NE(result.errors.find("backup " + backup + ": "), std::string::npos)
            << result.errors;
    }
    // The name is free again for the next try, unless a whole backup holds it.
    if (!exists(backup)) {
        result = runOn(mbrinval, disk, {"--backup", backup});
        EXPECT_EQ(result.output, invalidatedMessage) << result.errors;
        EXPECT_EQ(readFile(backup), bytesOf(active));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BackupInterrupted,
    testing::Values(BackupStep{"create", "kill"}, BackupStep{"write", "kill"},
                    BackupStep{"flush", "kill"}, BackupStep{"link", "kill"},
                    BackupStep{"folder-flush", "kill"}, BackupStep{"create", "fail"},
                    BackupStep{"write", "fail"}, BackupStep{"flush", "fail"},
                    BackupStep{"link", "fail"}, BackupStep{"folder-flush", "fail"}),
    stepName);

unsigned permissionsOf(const std::string& path)
{
    struct stat status = {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Where the file system has no unnamed files, the backup goes through a
// temporary name in the same folder, which does not stay behind, and gets the
// permissions the unnamed file would have had.
TEST(Backup, WithoutUnnamedFilesThroughATemporaryName)
{
    TempDir dir;
    std::string disk = dir.path("disk.img");
    writeImage(disk, active, 4096);
    const mode_t mask = umask(022);
    ProcessResult result =
        runOn(mbrinval, disk, {"--backup", dir.path("before.mbr")},
              {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk}, {"MBR_FAULT", "no-tmpfile"}});
    EXPECT_EQ(result.output, invalidatedMessage) << result.errors;
    EXPECT_EQ(readFile(dir.path("before.mbr")), bytesOf(active));
    EXPECT_EQ(permissionsOf(dir.path("before.mbr")), 0644u);
    writeImage(disk, active, 4096);
    result = runOn(mbrinval, disk, {"--backup", dir.path("unnamed.mbr")});
    EXPECT_EQ(result.output, invalidatedMessage) << result.errors;
    EXPECT_EQ(permissionsOf(dir.path("unnamed.mbr")), 0644u) << "as the file made without a name";
    unlink(dir.path("unnamed.mbr").c_str());
    umask(mask);
    EXPECT_EQ(system(("test -z \"$(ls -A " + dir.path() + " | grep -v -x -e disk.img -e before.mbr)\"")
                         .c_str()),
              0)
        << "a temporary file stayed behind";

    result = runOn(mbrvalid, disk, {"--backup", dir.path("before.mbr")},
                   {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", disk},
                    {"MBR_FAULT", "no-tmpfile"}});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(readFile(dir.path("before.mbr")), bytesOf(active)) << "an existing file replaced";
    EXPECT_EQ(sectorOf(disk), bytesOf(invalid));
}

// A disk image that is also a running program can still be read.
TEST(TextBusy, ARunningProgramIsOpenedReadOnly)
{
    TempDir dir;
    std::string program = dir.path("disk.img");
    ASSERT_EQ(system(("cp /bin/sleep " + program).c_str()), 0);
    std::string before = readFile(program);
    pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), "sleep", "5", (char*)nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const std::string& writer : {mbrinval, mbrvalid}) {
        ProcessResult result = runOn(writer, program);
        EXPECT_NE(result.output, "") << "a read that failed: " << nameOf(writer) << ": " << result.errors;
        EXPECT_EQ(result.errors.find("Text file busy"), result.errors.find("cannot open for writing"))
            << result.errors;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(readFile(program), before);
}

// An image with two partitions on a loop device whose partitions the kernel
// knows (partx -a), as a disk's are.
class PartitionedLoop {
public:
    explicit PartitionedLoop(const TempDir& dir) : image_(dir.path("loop.img"))
    {
        writeImage(image_, active, 8 << 20);
        loop_ = std::make_unique<LoopDevice>(image_, false);
        if (!loop_->device().empty() && system(("partx -a " + loop_->device()).c_str()) == 0)
            partition_ = loop_->device() + "p1";
    }
    const std::string& image() const { return image_; }
    const std::string& disk() const { return loop_->device(); }
    const std::string& partition() const { return partition_; }

private:
    std::string image_;
    std::unique_ptr<LoopDevice> loop_;
    std::string partition_;
};

TEST(Partition, IsNoDiskForTheWritersAndANoteForTheReaders)
{
    TempDir dir;
    PartitionedLoop loop(dir);
    if (loop.partition().empty() || !exists(loop.partition()))
        GTEST_SKIP() << "no loop device with partitions can be set up here";
    for (const std::string& writer : {mbrinval, mbrvalid}) {
        ProcessResult result = runOn(writer, loop.partition());
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, nameOf(writer) + ": " + loop.partition() +
                                     ": a partition, not a whole disk: name the disk (" +
                                     loop.disk() + ")\n");
        EXPECT_EQ(result.status, 1);
    }
    // The readers read the partition's first sector all the same, and say what it is.
    const std::string note = ": " + loop.partition() +
                             ": a partition, not a whole disk: name the disk (" + loop.disk() +
                             ")\n";
    ProcessResult listed = runProgram(mbrlist, {"--raw", loop.partition()});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.errors, "mbrlist" + note + "mbrlist: " + loop.partition() +
                                 ": no boot signature 55AAh in bytes 510 and 511: not a "
                                 "partition table\n");
    ProcessResult traced = runProgram(mbrtrace, {loop.partition()});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.errors, "mbrtrace" + note);
    EXPECT_EQ(traced.output.rfind(loop.partition() + ": ", 0), 0u) << traced.output;
    EXPECT_EQ(sectorOf(loop.image()), bytesOf(active));

    ProcessResult result = runOn(mbrinval, loop.disk());
    EXPECT_EQ(result.output, invalidatedMessage) << "the whole disk is changed: " << result.errors;
}

// The kernel is asked to re-read the table after a write to a block device;
// when a partition is in use it cannot, and the user is told once.
TEST(KernelReread, IsAskedAfterAWriteAndABusyDiskIsReported)
{
    TempDir dir;
    PartitionedLoop loop(dir);
    if (loop.disk().empty())
        GTEST_SKIP() << "no loop device can be set up here";
    Environment faults = {{"LD_PRELOAD", FAULT_INJECT_PATH}, {"MBR_DISK", loop.disk()},
                          {"MBR_FAULT_LOG", dir.path("calls.log")}};
    ProcessResult result = runOn(mbrinval, loop.disk(), {}, faults);
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.errors, "mbrinval: " + loop.disk() + ": " + noPartitionScanning)
        << "the refusal of a loop device without partition scanning, said as sfdisk says it";
    std::string calls = readFile(dir.path("calls.log"));
    EXPECT_LT(calls.find("fsync"), calls.find("ioctl reread")) << calls;
    EXPECT_LT(calls.find("ioctl reread"), calls.find("close")) << calls;

    faults["MBR_FAULT"] = "reread-busy";
    result = runOn(mbrvalid, loop.disk(), {}, faults);
    EXPECT_EQ(result.output, revalidatedMessage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withoutBootCodeWarnings(result.errors),
              "mbrvalid: " + loop.disk() +
                                 ": the kernel still uses the old partition table (a partition "
                                 "is in use); it reads the new one at the next boot or after "
                                 "partx -u\n");
    EXPECT_EQ(sectorOf(loop.image()), bytesOf(active));

    // An image file has no partitions in the kernel: nothing to ask.
    std::string image = dir.path("file.img");
    writeImage(image, active, 4096);
    faults["MBR_DISK"] = image;
    faults.erase("MBR_FAULT");
    remove(dir.path("calls.log").c_str());
    result = runOn(mbrinval, image, {}, faults);
    EXPECT_EQ(readFile(dir.path("calls.log")).find("ioctl"), std::string::npos);
}

// A loop device over an image in dir that holds the active table, and a
// second node of it, as a container's /dev or mknod makes.
std::string imageWith(const std::string& path, const BootRecord& sector)
{
    writeImage(path, sector, 1 << 20);
    return path;
}

struct TwoNodes {
    std::string image;
    LoopDevice loop;
    std::string node;
    bool made = false;
    explicit TwoNodes(const TempDir& dir)
        : image(imageWith(dir.path("loop.img"), active)), loop(image, false),
          node(dir.path("node"))
    {
        struct stat device;
        made = !loop.device().empty() && stat(loop.device().c_str(), &device) == 0 &&
               mknod(node.c_str(), S_IFBLK | 0600, device.st_rdev) == 0;
    }
};

// A second node of the same block device, as a container's /dev or mknod
// makes, still waits for the lock held on the kernel's own node.
TEST(Lock, CoversEveryNodeOfTheDisk)
{
    TempDir dir;
    TwoNodes disk(dir);
    if (!disk.made)
        GTEST_SKIP() << "no loop device with a second node can be set up here";

    HeldLock lock(disk.loop.device(), 3);
    auto start = std::chrono::steady_clock::now();
    ProcessResult result = runOn(mbrinval, disk.node);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(waited, 2.0) << "the write did not wait for the lock on " << disk.loop.device();
    EXPECT_EQ(result.output, invalidatedMessage);
    EXPECT_EQ(result.errors, "mbrinval: " + disk.node + ": locked by another program, waiting up to 10 seconds\n" +
                                 "mbrinval: " + disk.node + ": " + noPartitionScanning);
    EXPECT_EQ(sectorOf(disk.image), bytesOf(invalid));
}

// Two writers race on one disk through its two nodes: the one that read
// first holds the disk until it has written, and the other then works on
// what it wrote. Were the nodes locked apart, the second would read the
// table the first is about to change, and its own write would be lost.
TEST(Lock, TwoWritersThroughBothNodesTakeTurns)
{
    TempDir dir;
    TwoNodes disk(dir);
    if (!disk.made)
        GTEST_SKIP() << "no loop device with a second node can be set up here";

    auto first = std::async(std::launch::async, [&] {
        return runOn(mbrinval, disk.node, {},
                     {{"MBR_DISK", disk.node},
                      {"LD_PRELOAD", FAULT_INJECT_PATH},
                      {"MBR_FAULT", "pause-after-read"},
                      {"MBR_FAULT_READY", dir.path("ready")},
                      {"MBR_FAULT_GO", dir.path("go")}});
    });
    struct stat ready;
    for (int waited = 0; waited < 1000 && stat(dir.path("ready").c_str(), &ready) != 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(dir.path("ready").c_str(), &ready), 0) << "the first writer never read the disk";
    auto second = std::async(std::launch::async, [&] { return runOn(mbrvalid, disk.loop.device()); });
    // Past the second writer's notice that it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    writeFile(dir.path("go"), "");

    ProcessResult invalidated = first.get();
    ProcessResult validated = second.get();
    EXPECT_EQ(invalidated.output, invalidatedMessage);
    EXPECT_EQ(validated.output, revalidatedMessage) << "the second writer read the table too early";
    EXPECT_EQ(validated.errors.rfind("mbrvalid: " + disk.loop.device() +
                                         ": locked by another program, waiting up to 10 seconds\n",
                                     0),
              0u)
        << validated.errors;
    EXPECT_EQ(sectorOf(disk.image), bytesOf(active));
}

}  // namespace
