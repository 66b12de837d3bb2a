// Whether the code hands over to a kernel it read from the disk, by one of
// the protocols that kernels are started by: a system the disk starts,
// wherever on the disk it came from and whatever the partition table says.
// - The Linux boot protocol in real mode: the kernel's setup, whose second
//   sector begins with a short jump over the signature "HdrS", is entered at
//   that jump (ISOLINUX, GRUB's linux16, memtest86+'s own boot sector).
// - The Linux boot protocol in protected mode: the kernel's 32-bit code is
//   entered with ESI pointing at the setup header, whose start address it is
//   (GRUB's linux).
// - Multiboot and Multiboot 2: the kernel is entered in protected mode with
//   EAX holding the magic number that tells it which loader started it.
// In each the code entered must be bytes the boot code read from the disk.
#ifndef MBRTOOLS_TRACE_VERDICT_KERNEL_ENTRY_H
#define MBRTOOLS_TRACE_VERDICT_KERNEL_ENTRY_H

#include <stdint.h>

#include <vector>

#include "cpu/processor.h"
#include "pc/disk.h"
#include "verdict/result.h"

class KernelEntry {
public:
    // The code read this sector: a Linux kernel's setup is remembered.
    void noteRead(uint64_t lba, const uint8_t bytes[TraceDisk::bytesPerSector]);
    // Whether the block at address, about to run for the first time, enters
    // a kernel read from the disk; by which protocol, and the sector its code
    // was read from.
    bool entered(Processor& cpu, const TraceDisk& disk, uint64_t address, KernelProtocol* protocol,
                 uint64_t* lba);

private:
    bool setupRead(Processor& cpu, const TraceDisk& disk, uint32_t address, uint64_t* lba) const;
    bool codeRead(Processor& cpu, const TraceDisk& disk, uint32_t address, uint64_t* lba);

    std::vector<uint64_t> setupSectors_;
    std::vector<uint32_t> searchedPages_;
};

#endif
