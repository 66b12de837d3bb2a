// What the Linux build adds around a writer's write: the backup before it, the
// kernel's re-read of the table after it, and what the user is told of both.
#ifndef MBRTOOLS_CHANGE_STEPS_HOST_H
#define MBRTOOLS_CHANGE_STEPS_HOST_H

#include "boot_rule.h"
#include "boot_trace.h"
#include "bootio_host.h"
#include "change_flow.h"

enum class KernelReread {
    notAsked,   // no write, or the disk is not a block device
    done,       // the kernel reads the new table
    busy,       // a partition is in use: the kernel keeps the old table
    failed,     // the kernel refused for another reason (rereadError)
};

struct ChangeSteps {
    // In: what the command line asked for.
    const char* backupPath = nullptr;
    bool dryRun = false;  // do all but the backup and the write
    bool strict = false;  // write only when the new sector's boot code starts nothing

    // Out: what the steps did.
    BootRecord asRead;   // valid once prepareWrite ran
    BootRecord toWrite;  // likewise
    BootTrace trace;      // the new sector's boot code, run before the write
    bool traced = false;
    BootRuleReport rule;  // the boot code's rule, for a dry run or a partition that still starts
    bool ruleMeasured = false;
    int withheldStatus = 0;  // the exit status when the write was withheld
    KernelReread reread = KernelReread::notAsked;
    int rereadError = 0;
    char reason[4096 * 5 + 256] = "";  // why a step failed, for the user (a path quoted)
};

// Why a writer's run failed or refused, for the line on standard error; empty
// when the disk layer or a step already said why.
void explainChange(const ChangeResult& result, const ChangeSteps& steps, char* reason,
                   size_t size);

#endif
