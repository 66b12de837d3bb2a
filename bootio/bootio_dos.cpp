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
    uint16_t dx;  // DH head, DL drive
    uint16_t bx;  // offset of the buffer
};

// bios_disk.S: issues the request with every register saved around it.
// Returns 1 when the BIOS reports success (carry clear), 0 on failure.
extern "C" __attribute__((regparm(0))) int biosDiskCall(BiosDiskRegisters* registers);

int BOOTIO(BootDisk&, int diskFunction, BootRecord* sectorBuffer)
{
    BiosDiskRegisters registers;
    registers.ax = (uint16_t)((diskFunction & 0xFF) << 8 | 1);  // one sector
    registers.cx = 0x0001;                                       // cylinder 0, sector 1
    registers.dx = 0x0080;                                       // head 0, drive 80h
    registers.bx = (uint16_t)(uintptr_t)sectorBuffer;
    return biosDiskCall(&registers) ? 0 : -1;
}
