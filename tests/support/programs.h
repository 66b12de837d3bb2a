// The three programs' own work, run in-process against a memory disk with
// standard output caught.
#ifndef MBRTOOLS_TESTS_PROGRAMS_H
#define MBRTOOLS_TESTS_PROGRAMS_H

#include <functional>
#include <string>

#include "mbrinval.h"
#include "mbrlist.h"
#include "mbrvalid.h"
#include "memory_disk.h"

struct ProgramRun {
    std::string output;
    int status;
};

using ProgramWork = std::function<int(BootDisk& disk)>;

inline int listAsOnDos(BootDisk& disk) { return listBootRecord(disk, printDosTable); }

// A writer's whole flow on the memory disk, with no steps around the write.
inline int invalidateBootRecord(BootDisk& disk)
{
    return runChange(disk, invalidator, noChangeOperations).status;
}

inline int validateBootRecord(BootDisk& disk)
{
    return runChange(disk, validator, noChangeOperations).status;
}

// Runs a program's work with standard output caught in memory.
ProgramRun runInProcess(const ProgramWork& work, BootDisk& disk);

#endif
