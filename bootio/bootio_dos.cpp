// BOOTIO for DOS: one request to the BIOS fixed-disk service, interrupt 13h,
// for cylinder 0, head 0, sector 1 of drive 80h.
#include "bootio.h"

#if !defined(__i386__) || defined(__x86_64__)
#error "the DOS disk layer is real-mode code: build it with g++ -m16"
#endif

namespace {

struct DiskRequest {
    uint16_t ax;  // AH function, AL sector count
    uint16_t cx;  // CH cylinder, CL sector
    uint16_t dx;  // DH head, DL drive
    void* buffer; // ES:BX, with ES the stack segment
};

// Issues one interrupt 13h request. Carry is set beforehand, so a BIOS that
// does nothing reads as a failure. Returns true when carry comes back clear.
bool biosDiskService(DiskRequest request)
{
    bool failed;
    asm volatile("pushw %%es\n\t"
                 "pushw %%ss\n\t"
                 "popw %%es\n\t"
                 "stc\n\t"
                 "int $0x13\n\t"
                 "sti\n\t"  // some BIOSes return with interrupts off
                 "popw %%es"
                 : "=@ccc"(failed), "+a"(request.ax), "+b"(request.buffer),
                   "+c"(request.cx), "+d"(request.dx)
                 :
                 : "memory", "esi", "edi");
    return !failed;
}

}  // namespace

int BOOTIO(int diskFunction, BootRecord* sectorBuffer)
{
    DiskRequest request;
    request.ax = (uint16_t)((diskFunction & 0xFF) << 8 | 1);  // one sector
    request.cx = 0x0001;                                       // cylinder 0, sector 1
    request.dx = 0x0080;                                       // head 0, drive 80h
    request.buffer = sectorBuffer;
    return biosDiskService(request) ? 0 : -1;
}
