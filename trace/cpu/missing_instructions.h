// Instructions that the PCs these disks boot on run and that the emulator
// library rejects as invalid whatever processor model it is given: POPCNT,
// MOVBE, RDRAND, RDSEED, ADCX, ADOX, MONITOR, MWAIT and the one-byte INT1
// (F1h). Run here, in real mode, so that boot code using them goes on as on a
// PC.
#ifndef MBRTOOLS_TRACE_CPU_MISSING_INSTRUCTIONS_H
#define MBRTOOLS_TRACE_CPU_MISSING_INSTRUCTIONS_H

#include "cpu/processor.h"

enum class MissingInstruction {
    none,       // not one of them: the processor's verdict stands
    ran,        // done, IP past it
    raisesInt1  // INT1: IP past it, interrupt 1 to be entered
};

// Runs the instruction at CS:IP if it is one of them.
MissingInstruction runMissingInstruction(Processor& cpu);

#endif
