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

// A writer's whole flow on the memory disk, with steps that let every write go.
inline int invalidateBootRecord(BootDisk& disk)
{
    ChangeSteps steps;
    return changeExitStatus(runChange(disk, invalidator, steps));
}

inline int validateBootRecord(BootDisk& disk)
{
    ChangeSteps steps;
    return changeExitStatus(runChange(disk, validator, steps));
}

// Runs a program's work with standard output caught in memory.
ProgramRun runInProcess(const ProgramWork& work, BootDisk& disk);

#endif
