// The Linux layer's steps around a writer's write.
#include "change_steps_host.h"

#include <errno.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include "backup_file.h"

// Why --strict keeps the sector from being written.
static bool strictRefusal(ChangeSteps& steps)
{
    const BootTrace& trace = steps.trace;
    if (trace.outcome == BootOutcome::boots) {
        char partition[40];
        nameStartedPartition(trace, partition, sizeof partition);
        snprintf(steps.reason, sizeof steps.reason,
                 "its boot code would still start %s after the change: nothing written", partition);
    } else if (trace.outcome == BootOutcome::undecided)
        snprintf(steps.reason, sizeof steps.reason,
                 "cannot tell whether its boot code would still start a partition (%s): "
                 "nothing written",
                 trace.how);
    else
        return false;
    return true;
}

// The trace runs before anything is written: the sector as it is to be
// written, with every other sector as the disk holds it.
WritePermit prepareWrite(ChangeSteps& steps, BootDisk& disk, const BootRecord& asRead,
                         const BootRecord& toWrite)
{
    steps.asRead = asRead;
    steps.toWrite = toWrite;
    steps.trace = traceBootCode(disk.fd, reinterpret_cast<const uint8_t*>(&toWrite));
    steps.traced = true;
    bool refusedByStrict = steps.strict && strictRefusal(steps);
    // Why it still starts a partition from an invalidated table, and what a
    // dry run shows: the boot code's rule.
    const uint8_t* after = reinterpret_cast<const uint8_t*>(&toWrite);
    if (steps.dryRun || (!refusedByStrict && steps.trace.outcome == BootOutcome::boots &&
                         hasInvalidatedEntry(after))) {
        steps.rule = measureBootRule(disk.fd, after, steps.trace);
        steps.ruleMeasured = true;
    }
    if (steps.dryRun) {
        // The status that the real run would have had.
        steps.withheldStatus = refusedByStrict || disk.writeRefusal != 0 ? 1 : 0;
        if (disk.writeRefusal != 0)
            snprintf(steps.reason, sizeof steps.reason, "cannot open for writing: %s",
                     strerror(disk.writeRefusal));
        return WritePermit::withheld;
    }
    if (refusedByStrict) {
        steps.withheldStatus = 1;
        return WritePermit::withheld;
    }
    if (disk.writeRefusal != 0) {
        // Said before a backup is made that could never be used.
        snprintf(steps.reason, sizeof steps.reason, "cannot open for writing: %s",
                 strerror(disk.writeRefusal));
        return WritePermit::failed;
    }
    if (steps.backupPath && !saveBackup(steps.backupPath, asRead, steps.reason, sizeof steps.reason))
        return WritePermit::failed;
    return WritePermit::write;
}

// The kernel keeps the partitions it found at boot or at the last re-read
// until it is asked again, as sfdisk and fdisk ask after a write.
static void askKernelToReread(ChangeSteps& steps, BootDisk& disk)
{
    if (!disk.isBlockDevice)
        return;
    if (ioctl(disk.fd, BLKRRPART) == 0) {
        steps.reread = KernelReread::done;
        return;
    }
    steps.rereadError = errno;
    // EINVAL: a device that has no partitions of its own, such as a loop
    // device set up without partition scanning.
    if (errno == EINVAL)
        return;
    steps.reread = errno == EBUSY ? KernelReread::busy : KernelReread::failed;
}

int completeWrite(ChangeSteps& steps, BootDisk& disk)
{
    askKernelToReread(steps, disk);
    return closeWrittenDisk(disk) ? 0 : -1;
}

static const char* fileSystemReason(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::fat:
        return "a FAT file system boot sector";
    case FileSystemKind::ntfs:
        return "an NTFS boot sector";
    case FileSystemKind::exfat:
        return "an exFAT boot sector";
    default:
        return "a file system boot sector";
    }
}

void explainChange(const ChangeResult& result, const ChangeSteps& steps, char* reason,
                   size_t size)
{
    reason[0] = '\0';
    switch (result.outcome) {
    case ChangeOutcome::refused:
        snprintf(reason, size,
                 "partition %d is bootable with system id %02Xh, which reads as a normal entry "
                 "once swapped: nothing written",
                 result.decision.refusedEntry + 1, (unsigned)result.decision.refusedId);
        break;
    case ChangeOutcome::signatureMissing:
        snprintf(reason, size, "no boot signature 55AAh in bytes 510 and 511: not a partition table");
        break;
    case ChangeOutcome::notPartitionTable:
        snprintf(reason, size, "%s", fileSystemReason(result.fileSystem));
        break;
    case ChangeOutcome::writeFailed:
    case ChangeOutcome::withheld:
        snprintf(reason, size, "%s", steps.reason);
        break;
    default:
        break;
    }
}
