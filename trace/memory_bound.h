// The memory a trace may use, and whether it has used more.
#ifndef MBRTOOLS_MEMORY_BOUND_H
#define MBRTOOLS_MEMORY_BOUND_H

#include <stdint.h>

// What a trace may add to its process, the emulated PC's 64 MiB included; a
// build under the address sanitizer sets its own.
#ifndef MBR_TRACE_MEMORY_MIB
#define MBR_TRACE_MEMORY_MIB 120
#endif
enum : uint64_t { traceMemoryMiB = MBR_TRACE_MEMORY_MIB };

// Unicorn 2.0.1 gives no way to size its translation buffer: it reserves
// 1 GiB and fills it before it starts over, and code that keeps rewriting
// what it runs fills it fast. Nor can its translations be dropped to start
// over sooner: doing so made the whole buffer resident. So a trace ends
// instead when its process's peak resident memory has grown by
// traceMemoryMiB since the process made its first bound.
class MemoryBound {
public:
    MemoryBound();
    bool passed() const;

private:
    uint64_t baseKiB_;
};

#endif
