// RDTSC as the trace's clock: the emulator answers the emulated processor's
// RDTSC and RDTSCP with the host's own counter, which would make what code
// that times a delay by it does depend on the host's speed. The kernel makes
// the host's RDTSC fault in the emulator's process, and the fault's handler
// answers with the running trace's clock.
#ifndef MBRTOOLS_TIME_STAMP_COUNTER_H
#define MBRTOOLS_TIME_STAMP_COUNTER_H

#include "emulated_clock.h"

// Makes RDTSC fault in this process from now on and answers it: with the
// clock of setTimeStampSource where the emulator reads the counter, with the
// host's monotonic time elsewhere. For the emulator's own process, before it
// enters its sandbox; false when the kernel cannot.
bool trapTimeStampCounter();

// The clock that RDTSC reads while a trace runs; nullptr between traces.
void setTimeStampSource(EmulatedClock* clock);

// Whether RDTSC is trapped in this process.
bool timeStampCounterTrapped();

#endif
