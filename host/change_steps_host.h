// What the Linux build adds around a writer's write: the trace of the new
// sector and the plan before it, the backup, the kernel's re-read of the table
// after it, the check of a disk with nothing to change, and what each step
// found, for the report.
#ifndef MBRTOOLS_CHANGE_STEPS_HOST_H
#define MBRTOOLS_CHANGE_STEPS_HOST_H

#include "boot_trace.h"
#include "bootio_host.h"
#include "change_flow.h"
#include "logical_partitions.h"
#include "rule/boot_rule.h"
#include "uefi_steps.h"
#include "write_plan.h"

enum class KernelReread {
    notAsked,   // no write, or the disk is not a block device
    done,       // the kernel reads the new table
    busy,       // a partition is in use: the kernel keeps the old table
    failed,     // the kernel refused for another reason (rereadError)
};

// What the command line asked of the steps.
struct WriteOptions {
    const char* backupPath = nullptr;
    WriteRequest request;
    bool traceSectorRead = false;  // trace the sector as read too (--json reports it)
    bool uefi = false;  // --uefi: also hold the write while a PC that boots by UEFI would start the disk
    // mbrinval: a disk with nothing to change is traced and viewed under UEFI
    // all the same, to warn while it still boots; and the boot flags of
    // logical partitions, which it passes over, are looked for.
    bool traceNothingToDo = false;
    bool noteLogicalBootFlags = false;
};

// What the steps found and did.
struct WriteRecord {
    bool prepared = false;  // a write was weighed: asRead, toWrite and changed are valid
    BootRecord asRead;
    BootRecord toWrite;
    bool changed = false;  // toWrite differs from asRead: on Linux only then is it written
    // The boot code of the sector the run leaves on the disk (the new sector,
    // run before the write; or the sector read, when there was nothing to
    // change), and the plan made from it.
    bool traced = false;
    BootTrace trace;
    bool planned = false;
    WritePlan plan;
    bool tracedSectorRead = false;
    BootTrace sectorReadTrace;  // the sector as read, when asked for
    // The boot code's rule, measured for a dry run and when the new sector
    // still starts a partition from an invalidated entry: why it does.
    BootRuleReport rule;
    bool ruleMeasured = false;
    bool backupMade = false;
    bool backupKept = false;  // the backup FILE existed and held this sector already
    // The sector changed after the backup was made, and nothing was written:
    // the backup, of a sector the disk no longer holds, was removed (or why not).
    bool backupRemoved = false;
    int backupRemovalError = 0;
    UefiSteps uefi;  // the disk under UEFI after the change, valid with prepared
    LogicalBootFlags logical;  // with noteLogicalBootFlags
    KernelReread reread = KernelReread::notAsked;
    int rereadError = 0;
    char backupFailure[4096 * 5 + 256] = "";  // why the backup failed (a path quoted)
};

struct HostSteps {
    const WriteOptions& options;
    WriteRecord& record;
};

// The operations that runChange calls around the write, over steps.
ChangeOperations hostChangeOperations(HostSteps& steps);

// After a run that found nothing to change: --strict holds all the same
// (status 0 only when the disk's boot code, as it stands, starts no
// partition), --json reports what that code does, and mbrinval warns while
// it starts one. Traces the sector as read (and views it under UEFI) when one
// of them asks, and ends the run with status 1 when --strict fails. The
// shared flow leaves this step to the Linux layer: the DOS programs, built
// from it too, have no room for one more step. Also notes the logical
// partitions' boot flags, for mbrinval.
void checkNothingToDo(HostSteps& steps, BootDisk& disk, ChangeResult& result);

// After a write that did not happen because another program changed the
// sector once the backup was made: removes that backup, which a run that
// wrote nothing does not leave behind.
void discardUnusedBackup(HostSteps& steps, const BootDisk& disk);

// Why the sector was not written, or the run failed with nothing to write,
// by the plan's reason, for the line on standard error.
void explainHold(const WriteRecord& record, const BootDisk& disk, char* reason, size_t size);

#endif
