// Interrupt 13h as the emulated BIOS answers it at its bounds: the sizes of a
// transfer, a buffer across a 64 KiB line, and function 08h and CHS reads on
// disks whose cylinders need CL's bits 6 and 7. Each disk's sectors begin
// with their own number, so that a fixture (tests/trace/) shows which it read.
// The expected screens are the reference firmware's: the same fixture on the
// same image under QEMU 7.2 with SeaBIOS 1.16.2 (qemu-system-i386 -accel tcg
// -icount shift=7,sleep=off -cpu max -m 128, the image as an IDE disk, the
// screen copied to the serial port through SeaBIOS's etc/sercon-port, as
// tests/boot/boot_test.sh boots), its serial text kept here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "boot_trace.h"
#include "process.h"
#include "sector.h"

namespace {

const std::string codeDir = TRACE_CODE_DIR;

// The sectors numbered: [first, last] each.
using SectorRange = std::pair<uint64_t, uint64_t>;

// Traces the fixture on a sparse disk of `sectors` whose table holds entries
// and whose numbered sectors begin with their LBA, little-endian.
BootTrace traceNumberedDisk(const std::string& codeName, uint64_t sectors, const std::vector<EntryBytes>& entries,
                            const std::vector<SectorRange>& numbered)
{
    BootRecord sector = sectorWith(entries);
    const std::string code = readFile(codeDir + "/" + codeName + ".bin");
    const size_t codeBytes = 440;  // before the disk's signature and the table
    EXPECT_LE(code.size(), codeBytes);
    memset(&sector, 0, codeBytes);
    memcpy(&sector, code.data(), code.size() < codeBytes ? code.size() : codeBytes);
    TempDir dir;
    const std::string path = dir.path("disk.img");
    writeImage(path, sector, sectors * 512);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    for (const SectorRange& range : numbered) {
        for (uint64_t lba = range.first; lba <= range.second; ++lba) {
            const uint8_t number[4] = {(uint8_t)lba, (uint8_t)(lba >> 8), (uint8_t)(lba >> 16), (uint8_t)(lba >> 24)};
            EXPECT_EQ(pwrite(fd, number, sizeof number, (off_t)(lba * 512)), (ssize_t)sizeof number);
        }
    }
    const BootTrace trace = traceBootCode(fd, reinterpret_cast<const uint8_t*>(&sector));
    close(fd);
    return trace;
}

// disk_transfers.asm on a disk of 4,096 numbered sectors. By CHS a count of
// 0 or of more than 128 sectors is a bad parameter (01h) that leaves AL as
// asked; by LBA 0 sectors succeed and move nothing, more than 128 (64 KiB)
// fail with 09h and a count of 0 in the packet. A buffer that crosses 20000h
// takes the sectors on in one run of memory. SeaBIOS answered the same.
TEST(DiskTransfers, MoveWhatTheFirmwareMovesAtEachBound)
{
    const BootTrace trace = traceNumberedDisk("disk_transfers", 4096, {}, {{1, 4095}});
    EXPECT_EQ(trace.end, TraceEnd::gaveUpToFirmware) << trace.how;
    EXPECT_EQ(std::string(trace.screen),
              "0100 EEEE EEEE EEEE\n"  // CHS: 0 sectors
              "0001 0001 0001 EEEE\n"  // 1
              "007F 0001 007F EEEE\n"  // 127
              "0080 0001 0080 EEEE\n"  // 128
              "0181 EEEE EEEE EEEE\n"  // 129
              "01FF EEEE EEEE EEEE\n"  // 255
              "0002 0001 0002 EEEE\n"  // 2 at 1000:FF00
              "0000 EEEE EEEE EEEE\n"  // LBA: 0 sectors
              "0001 0001 0001 EEEE\n"  // 1
              "007F 0001 007F EEEE\n"  // 127
              "0080 0001 0080 EEEE\n"  // 128
              "0900 EEEE EEEE EEEE\n"  // 129
              "0900 EEEE EEEE EEEE\n"  // 255
              "0002 0001 0002 EEEE");  // 2 at 1000:FF00
}

struct GeometryReadCase {
    const char* name;
    uint64_t sectors;
    std::vector<EntryBytes> entries;
    std::vector<SectorRange> numbered;  // the sectors the reads must reach
    const char* screen;
};

// LBA = (cylinder * heads + head) * sectors + sector - 1, at the last head
// and sector of the cylinders 08h reports (its last, the one it keeps back),
// of cylinder 256 and of the one past the end; then two sectors from the
// kept-back one's last.
const GeometryReadCase geometryReadCases[] = {
    // 147 MiB, no table: 300 cylinders of 16 heads of 63 sectors. 08h: last
    // cylinder 298 = 12Ah, CH 2Ah, CL 40h | 3Fh; reads at 301,391 (4994Fh),
    // 302,399 (49D3Fh, the disk's last) and 259,055 (3F3EFh); cylinder 300 is
    // a bad parameter (01h, AL kept); of the two, one is on the disk.
    {"cylinders300", 302400, {}, {{301391, 301391}, {302399, 302399}, {259055, 259055}},
     "2A7F 0F01\n0001 994F 0004\n0001 9D3F 0004\n0001 F3EF 0003\n0101 EEEE EEEE\n0001 9D3F 0004"},
    // 1 GiB with a table written for 255 heads: 520 cylinders of 64 heads.
    // 08h: 518 = 206h, CH 06h, CL 80h | 3Fh; reads at 2,092,607 (1FEE3Fh),
    // 2,096,639 (1FFDFFh) and 1,036,223 (FCFBFh); 520 is past the end; both
    // of the two are on the disk.
    {"cylinders520", 2097152, {{0x80, 32, 33, 0, 0x83, 138, 8, 130, 2048, 2095104}},
     {{2092607, 2092607}, {2096639, 2096640}, {1036223, 1036223}},
     "06BF 3F01\n0001 EE3F 001F\n0001 FDFF 001F\n0001 CFBF 000F\n0101 EEEE EEEE\n0002 FDFF 001F"},
    // 8 GiB and 1 MiB, no table: the LBA-assisted 1,024 cylinders of 255
    // heads. 08h: 1,022 = 3FEh, CH FEh, CL C0h | 3Fh; reads at 16,434,494
    // (FAC53Eh), 16,450,559 (FB03FFh, cylinder 1,023, the last CHS reaches)
    // and 4,128,704 (3EFFC0h); 1,024 in ten bits is cylinder 0: 16,064
    // (3EC0h).
    {"cylinders1024", 16779264, {},
     {{16434494, 16434494}, {16450559, 16450560}, {4128704, 4128704}, {16064, 16064}},
     "FEFF FE01\n0001 C53E 00FA\n0001 03FF 00FB\n0001 FFC0 003E\n0001 3EC0 0000\n0002 03FF 00FB"},
};

class GeometryReads : public testing::TestWithParam<GeometryReadCase> {};

// disk_geometry_reads.asm: 08h's CX and DX, then each read's AX and the
// sector's number; SeaBIOS answered the same on each image.
TEST_P(GeometryReads, PackTheCylinderAsTheFirmwareDoesAndReachItsSectors)
{
    const GeometryReadCase& c = GetParam();
    const BootTrace trace = traceNumberedDisk("disk_geometry_reads", c.sectors, c.entries, c.numbered);
    EXPECT_EQ(trace.end, TraceEnd::gaveUpToFirmware) << trace.how;
    EXPECT_EQ(std::string(trace.screen), c.screen);
}

INSTANTIATE_TEST_SUITE_P(Trace, GeometryReads, testing::ValuesIn(geometryReadCases),
                         [](const testing::TestParamInfo<GeometryReadCase>& param) { return param.param.name; });

}  // namespace
