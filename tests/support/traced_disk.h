// The disk that the trace's nasm fixtures (tests/trace/) expect, laid out and
// traced: the fixture's code in sector 0 with two partitions, and the sectors
// they read, each marked.
#ifndef MBRTOOLS_TESTS_TRACED_DISK_H
#define MBRTOOLS_TESTS_TRACED_DISK_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "boot_trace.h"
#include "process.h"
#include "sector.h"

inline const std::string traceCodeDir = TRACE_CODE_DIR;

enum : uint32_t {
    firstStart = 63,
    secondStart = 1063,
    nextStageSector = 5,
    stageOverBootSector = 6,
    diskSectors = 4096,
    bootAddressOfTests = 0x7C00,
};

// A boot sector: the code, then partition 1 (06h, sector 63) and partition 2
// (83h, sector 1063), both on 16 heads of 63 sectors, and the signature.
inline BootRecord bootSectorWith(const std::string& code)
{
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, 0x06, 15, 63, 15, firstStart, 1000},
                                    {0x00, 14, 63, 16, 0x83, 15, 63, 32, secondStart, 1000}});
    EXPECT_LE(code.size(), sizeof sector.bootCode + 52);
    memcpy(&sector, code.data(), code.size() < 446 ? code.size() : 446);
    return sector;
}

// A sector that begins with marker and ends with the boot signature.
inline std::string markedSector(const char* marker)
{
    std::string bytes(512, '\0');
    memcpy(&bytes[0], marker, strlen(marker));
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
    return bytes;
}

// Lays out the disk the test codes expect and traces it.
struct TracedDisk {
    TempDir dir;
    std::string path = dir.path("disk.img");
    std::string before;  // the image as written
    BootTrace trace;

    explicit TracedDisk(const std::string& codeName)
    {
        BootRecord sector = bootSectorWith(readFile(traceCodeDir + "/" + codeName + ".bin"));
        std::string image(diskSectors * 512ull, '\0');
        memcpy(&image[0], &sector, 512);
        image.replace(512, 512, markedSector("D1"));
        image.replace(nextStageSector * 512ull, 512,
                      readFile(traceCodeDir + "/next_stage_code.bin").append(512, '\0').substr(0, 512));
        image.replace(stageOverBootSector * 512ull, 512,
                      readFile(traceCodeDir + "/stage_over_boot_code.bin").append(512, '\0').substr(0, 512));
        image.replace(firstStart * 512ull, 512, markedSector("P1"));
        image.replace(secondStart * 512ull, 512, markedSector("P2"));
        writeFile(path, image);
        before = image;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
        close(fd);
    }
};

#endif
