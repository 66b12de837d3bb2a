// The memory a PC BIOS leaves to the boot code: the interrupt vectors and the
// ROM's entry points, the BIOS data area, the EBDA, the configuration table
// and the boot sector at 0000:7C00.
#ifndef MBRTOOLS_BIOS_MEMORY_H
#define MBRTOOLS_BIOS_MEMORY_H

#include <stdint.h>

#include "processor.h"

// The linear address of the entry point of interrupt vector n is
// biosEntryBase + n: reaching it serves the call.
enum : uint32_t { biosEntryBase = 0xFE000 };

void setUpBiosMemory(Processor& cpu, const uint8_t sector0[512]);

#endif
