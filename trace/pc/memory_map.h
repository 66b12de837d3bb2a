// Where things are in the emulated PC's memory, as its BIOS reports and
// leaves them.
#ifndef MBRTOOLS_TRACE_PC_MEMORY_MAP_H
#define MBRTOOLS_TRACE_PC_MEMORY_MAP_H

#include <stdint.h>

enum : uint32_t {
    memoryTop = 2048u << 20,    // what E820h and the other memory calls report: a PC of 2 GiB
    baseMemoryKiB = 639,        // the EBDA takes the last KiB below 640 KiB
    ebdaSegment = 0x9FC0,
    romSegment = 0xF000,
    configTableOffset = 0xE6F5, // int 15h function C0h
    bootAddress = 0x7C00,       // where the BIOS loads sector 0 and starts it
    biosTickCount = 0x46C,      // the BIOS's count of clock ticks since midnight, four bytes
    biosMidnightFlag = 0x470,   // set when the count passed midnight: the last byte time changes
};

#endif
