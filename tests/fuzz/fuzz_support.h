// What the fuzz targets share: turning fuzz input into a sector, running a
// program's own code over it, and the properties every run must keep.
#ifndef MBRTOOLS_FUZZ_SUPPORT_H
#define MBRTOOLS_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "bootio.h"
#include "programs.h"

// Aborts with the message, so that the fuzzer keeps the input.
[[noreturn]] void propertyBroken(const char* what);

inline void require(bool holds, const char* what)
{
    if (!holds)
        propertyBroken(what);
}

// The input's first 512 bytes, zero-filled if it is shorter.
BootRecord sectorFrom(const uint8_t* data, size_t size);

struct DiskRun {
    ProgramRun run;
    BootRecord after;  // the sector on disk afterwards
    int writes;
};

DiskRun runOnSector(ProgramWork work, const BootRecord& sector);

// Requires that the two sectors differ in no byte but bytes 0 and 4 of entries.
void requireOnlyBootAndTypeBytesDiffer(const BootRecord& before, const BootRecord& after);

// Requires that every entry decodes to the same boot indicator and system id.
void requireSameEntryValues(const BootRecord& before, const BootRecord& after);

bool allEntriesNormal(const BootRecord& sector);

#endif
