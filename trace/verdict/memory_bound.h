// The memory a trace may use, and whether it has used more.
#ifndef MBRTOOLS_TRACE_VERDICT_MEMORY_BOUND_H
#define MBRTOOLS_TRACE_VERDICT_MEMORY_BOUND_H

#include <stdint.h>

#include "verdict/safety_nets.h"

// The process's resident memory, a safety net behind the limits that count
// what the code touched and what the emulator translated: Unicorn 2.0.1
// gives no way to size its translation buffer (it reserves 1 GiB), nor to
// drop its translations to start over (that makes the whole buffer
// resident). A trace ends undecided when its process's peak resident memory
// has grown by traceMemoryMiB since the process made its first bound.
class MemoryBound {
public:
    MemoryBound();
    bool passed() const;

private:
    uint64_t baseKiB_;
};

#endif
