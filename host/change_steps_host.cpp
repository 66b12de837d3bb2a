// The Linux layer's steps around a writer's write.
#include "change_steps_host.h"

#include <errno.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "backup_file.h"

namespace {

const uint8_t* bytesOf(const BootRecord& sector) { return reinterpret_cast<const uint8_t*>(&sector); }

// The new sector's boot code, and the sector read's when it is asked for and
// differs: both in one child process, which saves starting a second.
void traceSectors(const WriteOptions& options, int diskFd, WriteRecord& record)
{
    if (options.traceSectorRead && record.changed) {
        uint8_t sectors[2][sectorSize];
        memcpy(sectors[0], &record.toWrite, sectorSize);
        memcpy(sectors[1], &record.asRead, sectorSize);
        BootTrace traces[2];
        traceBootCodes(diskFd, sectors, 2, traces, {2 * traceWorkBudget(), traceWorkBudget(), false});
        record.trace = traces[0];
        record.sectorReadTrace = traces[1];
    } else {
        record.trace = traceBootCode(diskFd, bytesOf(record.toWrite));
        record.sectorReadTrace = record.trace;
    }
    record.traced = true;
    record.tracedSectorRead = options.traceSectorRead;
}

// The trace runs before anything is written: the sector as it is to be
// written, with every other sector as the disk holds it.
WritePermit prepareHostWrite(void* context, BootDisk& disk, const BootRecord& asRead,
                             const BootRecord& toWrite)
{
    HostSteps& steps = *static_cast<HostSteps*>(context);
    WriteRecord& record = steps.record;
    record.asRead = asRead;
    record.toWrite = toWrite;
    record.changed = memcmp(&asRead, &toWrite, sizeof asRead) != 0;
    record.prepared = true;
    traceSectors(steps.options, disk.fd, record);
    record.plan = planWrite(steps.options.request, {record.trace.outcome, record.changed},
                            disk.writeRefusal == 0);
    record.plan.permit =
        planUnderUefi(steps.options.uefi, disk, asRead, toWrite, record.plan.permit, record.uefi);
    record.planned = true;
    if (steps.options.noteLogicalBootFlags)
        record.logical = findLogicalBootFlags(disk.fd, asRead);
    const uint8_t* after = bytesOf(toWrite);
    if (steps.options.request.dryRun ||
        (record.plan.permit == WritePermit::write && record.trace.outcome == BootOutcome::boots &&
         hasInvalidatedEntry(after))) {
        record.rule = measureBootRule(disk.fd, after, record.trace);
        record.ruleMeasured = true;
    }
    // A sector equal to the one read is not written (BOOTIO leaves it), so it
    // needs no backup either. The trace took its time: a sector that another
    // program changed meanwhile is neither saved nor written.
    if (record.plan.permit == WritePermit::write && record.changed && steps.options.backupPath) {
        if (!sectorStillAsRead(disk))
            return WritePermit::failed;
        if (!saveBackup(steps.options.backupPath, asRead, disk.fd, &record.backupKept, record.backupFailure,
                        sizeof record.backupFailure))
            return WritePermit::failed;
        record.backupMade = !record.backupKept;
    }
    return record.plan.permit;
}

// The kernel keeps the partitions it found at boot or at the last re-read
// until it is asked again, as sfdisk and fdisk ask after a write.
void askKernelToReread(WriteRecord& record, BootDisk& disk)
{
    if (!disk.isBlockDevice || !record.changed)
        return;
    if (ioctl(disk.fd, BLKRRPART) == 0) {
        record.reread = KernelReread::done;
        return;
    }
    record.rereadError = errno;
    // EINVAL too is said, as sfdisk says it: a device that has no partitions
    // of its own, such as a loop device set up without partition scanning.
    record.reread = errno == EBUSY ? KernelReread::busy : KernelReread::failed;
}

int completeHostWrite(void* context, BootDisk& disk)
{
    askKernelToReread(static_cast<HostSteps*>(context)->record, disk);
    return closeWrittenDisk(disk) ? 0 : -1;
}

}  // namespace

ChangeOperations hostChangeOperations(HostSteps& steps)
{
    return {prepareHostWrite, completeHostWrite, &steps};
}

void checkNothingToDo(HostSteps& steps, BootDisk& disk, ChangeResult& result)
{
    const WriteOptions& options = steps.options;
    if (result.outcome != ChangeOutcome::nothingToDo)
        return;
    WriteRecord& record = steps.record;
    const BootRecord& sector = disk.sectorRead;
    if (options.noteLogicalBootFlags)
        record.logical = findLogicalBootFlags(disk.fd, sector);
    if (!(options.request.strict || options.uefi || options.traceSectorRead || options.traceNothingToDo))
        return;
    record.trace = traceBootCode(disk.fd, bytesOf(sector));
    record.traced = true;
    record.sectorReadTrace = record.trace;
    record.tracedSectorRead = options.traceSectorRead;
    record.plan = planWrite(options.request, {record.trace.outcome, false}, disk.writeRefusal == 0);
    // A code that starts a partition from a table without a bootable entry in
    // the normal layout: why, when an entry is in the invalidated one.
    if (options.traceNothingToDo && record.trace.outcome == BootOutcome::boots &&
        hasInvalidatedEntry(bytesOf(sector))) {
        record.rule = measureBootRule(disk.fd, bytesOf(sector), record.trace);
        record.ruleMeasured = true;
    }
    // --uefi holds the disk as it stands to the firmware's view too; mbrinval
    // says what that view starts.
    if (options.uefi || options.traceNothingToDo)
        record.plan.permit =
            planUnderUefi(options.uefi, disk, sector, sector, record.plan.permit, record.uefi);
    record.planned = true;
    if (record.plan.permit == WritePermit::withheldFailing)
        result.status = 1;
}

void discardUnusedBackup(HostSteps& steps, const BootDisk& disk)
{
    WriteRecord& record = steps.record;
    if (!disk.changedSinceRead || !record.backupMade)
        return;
    record.backupMade = false;
    record.backupRemoved = unlink(steps.options.backupPath) == 0;
    if (!record.backupRemoved)
        record.backupRemovalError = errno;
}

void explainHold(const WriteRecord& record, const BootDisk& disk, char* reason, size_t size)
{
    reason[0] = '\0';
    if (disk.changedSinceRead) {
        const int length = snprintf(reason, size, "%s", disk.reason);
        if (record.backupRemoved && length >= 0 && (size_t)length < size)
            snprintf(reason + length, size - (size_t)length, "; the backup made of it before was removed");
        else if (record.backupRemovalError != 0 && length >= 0 && (size_t)length < size)
            snprintf(reason + length, size - (size_t)length,
                     "; the backup made of it before, which holds the sector as first read, could not be "
                     "removed: %s", strerror(record.backupRemovalError));
        return;
    }
    if (record.backupFailure[0] != '\0') {
        snprintf(reason, size, "%s", record.backupFailure);
        return;
    }
    if (!record.planned)
        return;
    if (record.uefi.held) {
        explainUefiHold(record.uefi, reason, size);
        return;
    }
    switch (record.plan.reason) {
    case HoldReason::wouldStillStart: {
        char partition[40];
        nameWhatStarted(record.trace, partition, sizeof partition);
        if (record.changed)
            snprintf(reason, size,
                     "its boot code would still start %s after the change: nothing written",
                     partition);
        else
            snprintf(reason, size, "its boot code still starts %s, and there is nothing to change",
                     partition);
        break;
    }
    case HoldReason::cannotTell:
        snprintf(reason, size, "cannot tell whether its boot code %s a partition (%s)%s",
                 record.changed ? "would still start" : "still starts", record.trace.how,
                 record.changed ? ": nothing written" : "");
        break;
    case HoldReason::notWritable:
        describeWriteRefusal(disk, reason, size);
        break;
    case HoldReason::none:
        break;
    }
}
