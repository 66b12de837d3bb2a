// BOOTIO for DOS: one request to the BIOS fixed-disk service, interrupt 13h,
// for cylinder 0, head 0, sector 1 of drive 80h.
#include "bootio_dos.h"

#if !defined(__i386__) || defined(__x86_64__)
#error "the DOS disk layer is real-mode code: build it with g++ -m16"
#endif

// The registers of one interrupt 13h request. ES is the stack segment, where
// the caller's buffer lives.
struct BiosDiskRegisters {
    uint16_t ax;  // AH function, AL sector count; AH the BIOS status afterwards
    uint16_t cx;  // CH cylinder, CL sector
    uint16_t dx;  // DH head, DL drive; DL the count of fixed disks after 08h
    uint16_t bx;  // offset of the buffer
};

// bios_disk.S: issues the request with every register saved around it.
// Returns 0 when the BIOS reports success (carry clear), -1 on failure.
extern "C" __attribute__((regparm(3))) int biosDiskCall(BiosDiskRegisters* registers);

enum { firstFixedDisk = 0x80, getDriveParameters = 0x08 };

// Emulators with no hard disk attached report a read of drive 80h as done
// without delivering a sector, so the disk is looked for first: a BIOS with
// no drive 80h fails function 08h or counts no fixed disks.
static bool hasFirstFixedDisk()
{
    BiosDiskRegisters registers = {};
    registers.ax = getDriveParameters << 8;
    registers.dx = firstFixedDisk;
    return biosDiskCall(&registers) == 0 && (registers.dx & 0xFF) != 0;
}

int BOOTIO(BootDisk&, int diskFunction, BootRecord* sectorBuffer)
{
    if (!hasFirstFixedDisk())
        return -1;
    // A read that delivers less than it claims then shows zeros, never what
    // the stack held before.
    if (diskFunction == readSector)
        __builtin_memset(sectorBuffer, 0, sizeof *sectorBuffer);
    BiosDiskRegisters registers;
    registers.ax = (uint16_t)((diskFunction & 0xFF) << 8 | 1);  // one sector
    registers.cx = 0x0001;                                       // cylinder 0, sector 1
    registers.dx = firstFixedDisk;                               // head 0
    registers.bx = (uint16_t)(uintptr_t)sectorBuffer;
    return biosDiskCall(&registers);
}
