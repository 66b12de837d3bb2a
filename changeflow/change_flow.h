// The one flow of both writers, in both builds: read the boot record, let the
// writer decide, check that the sector may be written, write it, and report.
#ifndef MBRTOOLS_CHANGE_FLOW_H
#define MBRTOOLS_CHANGE_FLOW_H

#include "bootio.h"
#include "file_system.h"

enum class Decision {
    nothingToDo,  // no entry needs the change: nothing is written
    refused,      // an entry cannot be changed safely: nothing is written
    change,       // the sector is to be written as the writer left it
};

struct ChangeDecision {
    Decision decision;
    int refusedEntry;   // 0 to 3, when refused
    uint8_t refusedId;  // the system id that stands in the way, when refused
};

// A writer's rule: changes bytes 0 and 4 of entries of bootRecord in place and
// says what it decided. It never touches the disk and never prints.
using DecideChange = ChangeDecision (*)(BootRecord& bootRecord);

struct Changer {
    DecideChange decide;
    const char* changedMessage;      // the sector was written
    const char* nothingToDoMessage;  // nothing was written, and nothing had to be
    const char* refusedFormat;       // takes the entry's number and its system id
};

enum class ChangeOutcome {
    readFailed,
    nothingToDo,
    refused,
    signatureMissing,   // a needed write, but bytes 510 and 511 are not 55h AAh
    notPartitionTable,  // a needed write, but sector 0 is a file system's boot sector
    withheld,           // the platform layer chose not to write (a dry run, say)
    writeFailed,
    written,
};

struct ChangeResult {
    ChangeOutcome outcome;
    ChangeDecision decision;
    FileSystemKind fileSystem;  // what sector 0 is, when notPartitionTable
    int status;                 // the exit status: 0 for the job done or nothing to do
};

enum class WritePermit {
    write,            // go on and write
    failed,           // a step the write depends on failed: an update error
    withheld,         // do not write, and that is no failure of the write (exit status 0)
    withheldFailing,  // do not write, and end as the real run would have: status 1
};

// What a platform layer adds around the write, handed in as the Changer is.
// A build that adds nothing leaves both steps null.
struct ChangeOperations {
    // Just before the write, once the shared checks passed; asRead and toWrite
    // are the sector before and after the writer's change.
    WritePermit (*prepareWrite)(void* context, BootDisk& disk, const BootRecord& asRead,
                                const BootRecord& toWrite);
    // Once BOOTIO wrote the sector. Returns 0, or -1 when the write cannot be
    // counted as done.
    int (*completeWrite)(void* context, BootDisk& disk);
    void* context;
};

// For a build that adds no step.
extern const ChangeOperations noChangeOperations;

// Reads, decides, checks, writes and prints the writer's message; the result
// carries the run's one exit status.
ChangeResult runChange(BootDisk& disk, const Changer& changer, const ChangeOperations& operations);

#endif
