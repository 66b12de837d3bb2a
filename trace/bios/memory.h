// The memory a PC BIOS leaves to the boot code: the interrupt vectors and the
// ROM's entry points, the BIOS data area, the EBDA, the configuration table
// and the boot sector at 0000:7C00.
#ifndef MBRTOOLS_TRACE_BIOS_MEMORY_H
#define MBRTOOLS_TRACE_BIOS_MEMORY_H

#include <stdint.h>

#include "cpu/processor.h"

// IRQ 0, the clock's tick, 18.2 times a second of the emulated clock.
enum : uint8_t { clockInterrupt = 0x08 };

// The power management's protected-mode entry points in the ROM's segment
// (int 15h AX=5302h and 5303h): each raises an interrupt, which in protected
// mode ends the trace undecided.
enum : uint16_t { apmProtected16Offset = 0xFD00, apmProtected32Offset = 0xFD08 };

void setUpBiosMemory(Processor& cpu, const uint8_t sector0[512]);

// Whether the clock's interrupt still runs only the BIOS's own handlers (08h,
// and the user's 1Ch, which is an IRET), which change nothing but the tick
// count: the vectors and the handlers' bytes as the BIOS left them.
bool biosClockHandlersInPlace(Processor& cpu);

// The vector whose BIOS entry point is at this linear address, where the
// emulated BIOS serves its calls, or -1.
int biosEntryVector(uint32_t address);

#endif
