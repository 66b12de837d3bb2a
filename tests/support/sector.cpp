// Hand-made boot sectors and image files for the tests.
#include "sector.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

// Builds boot sectors byte by byte, compares them, and moves them to and from files. A sector
// starts as the pattern (seed + 7 * i) mod 256, so with seed 5Ah it begins 5Ah, 61h, 68h; the
// signature and then the table entries are laid over it.
BootRecord patternedSector(uint8_t seed)
{
    BootRecord sector;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&sector);
    for (int i = 0; i < sectorSize; ++i)
        bytes[i] = (uint8_t)(seed + i * 7);
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    return sector;
}

static void putLittleEndian32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(value >> (8 * i));
}

// Entry index, 0 to 3, starts at 446 + 16 * index, so entry 1 is at 462. The 32-bit values go in
// low byte first whatever the host's byte order: 2048 is stored as 00 08 00 00.
void setEntry(BootRecord& sector, int index, const EntryBytes& entry)
{
    uint8_t* at = reinterpret_cast<uint8_t*>(&sector) + 446 + 16 * index;
    const uint8_t head[8] = {entry.byte0,     entry.beginHead, entry.beginSector,
                             entry.beginCyl,  entry.byte4,     entry.endHead,
                             entry.endSector, entry.endCyl};
    memcpy(at, head, sizeof head);
    putLittleEndian32(at + 8, entry.relSectors);
    putLittleEndian32(at + 12, entry.numSectors);
}

BootRecord sectorWith(const std::vector<EntryBytes>& entries, uint8_t seed)
{
    BootRecord sector = patternedSector(seed);
    // Entries not given are written as zeros, or the pattern would show through as partitions.
    // Entries past the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        setEntry(sector, i, i < (int)entries.size() ? entries[i] : EntryBytes{});
    return sector;
}

std::string bytesOf(const BootRecord& sector)
{
    return std::string(reinterpret_cast<const char*>(&sector), sizeof sector);
}

std::vector<int> differingOffsets(const BootRecord& a, const BootRecord& b)
{
    std::vector<int> offsets;
    const uint8_t* x = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(&b);
    for (int i = 0; i < sectorSize; ++i)
        if (x[i] != y[i])
            offsets.push_back(i);
    return offsets;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeImage(const std::string& path, const BootRecord& sector, uint64_t size)
{
    // A size below one sector keeps only the sector's first size bytes, which gives the tests a
    // disk that is too short.
    writeFile(path, size >= sizeof sector ? bytesOf(sector)
                                          : bytesOf(sector).substr(0, (size_t)size));
    // Growing the file by truncate leaves a hole that reads as zeros, so a large image takes
    // little space.
    if (size > sizeof sector && truncate(path.c_str(), (off_t)size) != 0)
        throw std::runtime_error("cannot size " + path);
}
