// What the Linux build adds around a writer's write: the trace of the new
// sector and the plan before it, the backup, the kernel's re-read of the table
// after it, and what each step found, for the report.
#ifndef MBRTOOLS_CHANGE_STEPS_HOST_H
#define MBRTOOLS_CHANGE_STEPS_HOST_H

#include "boot_rule.h"
#include "boot_trace.h"
#include "bootio_host.h"
#include "change_flow.h"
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
    bool uefi = false;  // --uefi: also hold the write while a PC that boots by UEFI would start the disk
};

// What the steps found and did.
struct WriteRecord {
    bool prepared = false;  // the fields below up to plan are valid
    BootRecord asRead;
    BootRecord toWrite;
    BootTrace trace;  // the new sector's boot code, run before the write
    WritePlan plan;
    // The boot code's rule, measured for a dry run and when the new sector
    // still starts a partition from an invalidated entry: why it does.
    BootRuleReport rule;
    bool ruleMeasured = false;
    UefiSteps uefi;  // the disk under UEFI after the change, valid with prepared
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

// Why the sector was not written, by the plan's reason, for the line on
// standard error.
void explainHold(const WriteRecord& record, const BootDisk& disk, char* reason, size_t size);

#endif
