// MemoryBound: the process's peak resident memory, from getrusage.
#include "memory_bound.h"

#include <sys/resource.h>

namespace {

uint64_t peakKiB()
{
    rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? (uint64_t)usage.ru_maxrss : 0;
}

}  // namespace

MemoryBound::MemoryBound() : baseKiB_(peakKiB()) {}

bool MemoryBound::passed() const { return peakKiB() >= baseKiB_ + (traceMemoryMiB << 10); }
