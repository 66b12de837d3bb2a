// The Linux layer's steps around a writer's write.
#include "change_steps_host.h"

#include <errno.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include "backup_file.h"

// The trace runs before anything is written: the sector as it is to be
// written, with every other sector as the disk holds it.
static WritePermit prepareHostWrite(void* context, BootDisk& disk, const BootRecord& asRead,
                                    const BootRecord& toWrite)
{
    HostSteps& steps = *static_cast<HostSteps*>(context);
    WriteRecord& record = steps.record;
    record.asRead = asRead;
    record.toWrite = toWrite;
    record.trace = traceBootCode(disk.fd, reinterpret_cast<const uint8_t*>(&toWrite));
    record.plan = planWrite(steps.options.request, record.trace.outcome, disk.writeRefusal == 0);
    record.prepared = true;
    record.plan.permit =
        planUnderUefi(steps.options.uefi, disk, asRead, toWrite, record.plan.permit, record.uefi);
    const uint8_t* after = reinterpret_cast<const uint8_t*>(&toWrite);
    if (steps.options.request.dryRun ||
        (record.plan.permit == WritePermit::write && record.trace.outcome == BootOutcome::boots &&
         hasInvalidatedEntry(after))) {
        record.rule = measureBootRule(disk.fd, after, record.trace);
        record.ruleMeasured = true;
    }
    if (record.plan.permit == WritePermit::write && steps.options.backupPath &&
        !saveBackup(steps.options.backupPath, asRead, record.backupFailure,
                    sizeof record.backupFailure))
        return WritePermit::failed;
    return record.plan.permit;
}

// The kernel keeps the partitions it found at boot or at the last re-read
// until it is asked again, as sfdisk and fdisk ask after a write.
static void askKernelToReread(WriteRecord& record, BootDisk& disk)
{
    if (!disk.isBlockDevice)
        return;
    if (ioctl(disk.fd, BLKRRPART) == 0) {
        record.reread = KernelReread::done;
        return;
    }
    record.rereadError = errno;
    // EINVAL: a device that has no partitions of its own, such as a loop
    // device set up without partition scanning.
    if (errno == EINVAL)
        return;
    record.reread = errno == EBUSY ? KernelReread::busy : KernelReread::failed;
}

static int completeHostWrite(void* context, BootDisk& disk)
{
    askKernelToReread(static_cast<HostSteps*>(context)->record, disk);
    return closeWrittenDisk(disk) ? 0 : -1;
}

ChangeOperations hostChangeOperations(HostSteps& steps)
{
    return {prepareHostWrite, completeHostWrite, &steps};
}

void explainHold(const WriteRecord& record, const BootDisk& disk, char* reason, size_t size)
{
    reason[0] = '\0';
    if (record.backupFailure[0] != '\0') {
        snprintf(reason, size, "%s", record.backupFailure);
        return;
    }
    if (!record.prepared)
        return;
    if (record.uefi.held) {
        explainUefiHold(record.uefi, reason, size);
        return;
    }
    switch (record.plan.reason) {
    case HoldReason::wouldStillStart: {
        char partition[40];
        nameStartedPartition(record.trace, partition, sizeof partition);
        snprintf(reason, size, "its boot code would still start %s after the change: nothing written",
                 partition);
        break;
    }
    case HoldReason::cannotTell:
        snprintf(reason, size,
                 "cannot tell whether its boot code would still start a partition (%s): "
                 "nothing written",
                 record.trace.how);
        break;
    case HoldReason::notWritable:
        describeWriteRefusal(disk, reason, size);
        break;
    case HoldReason::none:
        break;
    }
}
