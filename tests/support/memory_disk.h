// A BootDisk held in memory, for running the programs' own code in-process: it
// records every transfer and can be told to fail.
#ifndef MBRTOOLS_TESTS_MEMORY_DISK_H
#define MBRTOOLS_TESTS_MEMORY_DISK_H

#include "change_flow.h"

struct BootDisk {
    BootRecord sector;
    bool failRead = false;
    bool failWrite = false;
    int reads = 0;
    int writes = 0;
    int otherCalls = 0;  // calls with a function other than read or write
};

// The steps a platform adds around a write, as the tests want them: counted,
// and told to withhold or fail the write.
struct CountedSteps {
    bool withhold = false;
    bool withheldFailing = false;  // withheld, and the run ends as a failure
    bool failPrepare = false;
    int prepares = 0;
    int completes = 0;
};

// The operations that run steps.
ChangeOperations countedOperations(CountedSteps& steps);

inline BootDisk memoryDiskWith(const BootRecord& sector)
{
    BootDisk disk;
    disk.sector = sector;
    return disk;
}

#endif
