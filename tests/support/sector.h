// Hand-made boot sectors for the tests.
#ifndef MBRTOOLS_TESTS_SECTOR_H
#define MBRTOOLS_TESTS_SECTOR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "bootio.h"

struct EntryBytes {
    uint8_t byte0;  // boot indicator, or system id in the invalidated layout
    uint8_t beginHead, beginSector, beginCyl;
    uint8_t byte4;  // system id, or boot indicator in the invalidated layout
    uint8_t endHead, endSector, endCyl;
    uint32_t relSectors, numSectors;
};

// A sector whose every byte outside the partition table is a recognisable
// pattern, so that a stray store anywhere shows.
BootRecord patternedSector(uint8_t seed = 0x5A);

void setEntry(BootRecord& sector, int index, const EntryBytes& entry);
BootRecord sectorWith(const std::vector<EntryBytes>& entries, uint8_t seed = 0x5A);

std::string bytesOf(const BootRecord& sector);

// The offsets at which two sectors differ.
std::vector<int> differingOffsets(const BootRecord& a, const BootRecord& b);

// Reads and writes whole files.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// An image of size bytes (sparse) that starts with sector.
void writeImage(const std::string& path, const BootRecord& sector, uint64_t size);

#endif
