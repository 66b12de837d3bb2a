// Whether a Linux writer writes the sector it has made: one decision, from
// what the command line asked, what the new sector's boot code would do,
// whether the sector differs from the one read and whether the disk took
// writing.
#ifndef MBRTOOLS_WRITE_PLAN_H
#define MBRTOOLS_WRITE_PLAN_H

#include "change_flow.h"
#include "verdict/result.h"

struct WriteRequest {
    bool dryRun = false;  // do all but the backup and the write
    bool strict = false;  // end with status 0 only on a disk whose boot code starts nothing
};

// The sector the run leaves on the disk, as the plan weighs it.
struct NewSector {
    BootOutcome boot;  // what its boot code starts, traced
    bool changed;      // it differs from the sector read: there is something to write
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
// writing, and else writes. A sector equal to the one read needs no writing:
// "write" lets the run succeed, with nothing written, on any disk.
WritePlan planWrite(const WriteRequest& request, const NewSector& sector, bool writable);

#endif
