// All that code can carry in the processor from one pass of a loop to the
// next: the registers, the segment registers, control register 0, and the
// floating-point, MMX and SSE registers. Two passes that begin in the same
// state, with memory the same, run alike (verdict/stillness.h).
#ifndef MBRTOOLS_TRACE_CPU_PROCESSOR_STATE_H
#define MBRTOOLS_TRACE_CPU_PROCESSOR_STATE_H

#include <stdint.h>
#include <string.h>

#include "cpu/processor.h"

struct ProcessorState {
    // EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP, EIP, EFLAGS, CS, DS, ES, SS,
    // FS, GS, CR0, MXCSR.
    enum { registerCount = 18, wideCount = 16, wideBytes = 16, smallCount = 3 };
    enum { eaxAt = 0, ecxAt = 2, edxAt = 3, espAt = 7, eipAt = 8, eflagsAt = 9, csAt = 10, ssAt = 13, cr0At = 16 };
    uint32_t registers[registerCount];
    // XMM0 to XMM7, then ST0 to ST7 (and the MMX registers in them) in 10 bytes each.
    uint8_t wide[wideCount][wideBytes];
    // The floating-point unit's status (its stack top too), control and tag words.
    uint16_t small[smallCount];

    bool operator==(const ProcessorState& other) const
    {
        return memcmp(registers, other.registers, sizeof registers) == 0 &&
               memcmp(wide, other.wide, sizeof wide) == 0 && memcmp(small, other.small, sizeof small) == 0;
    }
    bool operator!=(const ProcessorState& other) const { return !(*this == other); }
    uint32_t eflags() const { return registers[eflagsAt]; }
    bool inProtectedMode() const { return registers[cr0At] & 1; }
    // In real mode, where SS:SP points.
    uint32_t realModeStack() const { return Processor::linear((uint16_t)registers[ssAt], (uint16_t)registers[espAt]); }

    // The state as a read of the time-stamp counter leaves no trace of it:
    // EDX:EAX (and ECX for RDTSCP), which the read overwrites, and the parity
    // and auxiliary carry flags, which arithmetic on the counter's value sets
    // at random and no wait loop tests.
    void forgetTimeStampRead();
    // The state without EIP, which the place the code is at tells (the
    // library writes EIP back only now and then: in a block's hook it may be
    // an earlier block's).
    void forgetInstructionPointer() { registers[eipAt] = 0; }
    // The state as the code was when it called the BIOS in real mode, from
    // the frame its INT left at SS:SP (IP, CS, FLAGS): back there, its
    // interrupts on or off.
    void returnFromInterrupt(const uint8_t frame[6]);
};

// Reads the whole state; zeros where the library reads nothing.
void readProcessorState(Processor& cpu, ProcessorState& state);

#endif
