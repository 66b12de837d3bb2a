// MemoryBound: the process's peak resident memory, from getrusage.
#include "verdict/memory_bound.h"

#include <sys/resource.h>

namespace {

uint64_t peakKiB()
{
    rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? (uint64_t)usage.ru_maxrss : 0;
}

}  // namespace

// The peak when the process made its first bound: a child that runs several
// traces stays within one bound for all of them, as the peak never falls.
MemoryBound::MemoryBound()
{
    static const uint64_t firstPeakKiB = peakKiB();
    baseKiB_ = firstPeakKiB;
}

bool MemoryBound::passed() const { return peakKiB() >= baseKiB_ + (traceMemoryMiB << 10); }
