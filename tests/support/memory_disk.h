// A BOOTIO that serves the boot record from memory, for running the programs'
// own code in-process: it records every transfer and can be told to fail.
#ifndef MBRTOOLS_TESTS_MEMORY_DISK_H
#define MBRTOOLS_TESTS_MEMORY_DISK_H

#include "bootio.h"

struct MemoryDisk {
    BootRecord sector;
    bool failRead;
    bool failWrite;
    int reads;
    int writes;
    int otherCalls;  // calls with a function other than read or write
};

extern MemoryDisk memoryDisk;

void resetMemoryDisk(const BootRecord& sector);

#endif
