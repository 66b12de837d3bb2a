// Whether a Linux writer writes the sector it has made: one decision, from
// what the command line asked, what the new sector's boot code would do and
// whether the disk took writing.
#ifndef MBRTOOLS_WRITE_PLAN_H
#define MBRTOOLS_WRITE_PLAN_H

#include "boot_trace.h"
#include "change_flow.h"

struct WriteRequest {
    bool dryRun = false;  // do all but the backup and the write
    bool strict = false;  // write only when the new sector's boot code starts nothing
};

// Why the sector is not written, when it is not.
enum class HoldReason {
    none,
    wouldStillStart,  // --strict: the boot code would still start a partition
    cannotTell,       // --strict: the trace could not tell
    notWritable,      // the disk was opened read-only (writeRefusal says why)
};

struct WritePlan {
    WritePermit permit;  // write, withhold (with the run's status) or fail
    HoldReason reason;
};

// A dry run withholds the write with the status the real run would have had;
// a real run withholds it for --strict, fails it on a disk that refused
// writing, and else writes.
WritePlan planWrite(const WriteRequest& request, BootOutcome newSector, bool writable);

#endif
