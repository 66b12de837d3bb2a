// FNV-1a, the trace's one hash: of each sector the boot code reads, and of a
// boot code's bytes with its variable fields masked.
#ifndef MBRTOOLS_TRACE_PC_FNV_HASH_H
#define MBRTOOLS_TRACE_PC_FNV_HASH_H

#include <stddef.h>
#include <stdint.h>

constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;

inline uint64_t fnvAdd(uint64_t hash, uint8_t byte) { return (hash ^ byte) * 0x100000001b3ull; }

inline uint64_t fnvHash(const uint8_t* bytes, size_t count)
{
    uint64_t hash = fnvOffsetBasis;
    for (size_t k = 0; k < count; ++k)
        hash = fnvAdd(hash, bytes[k]);
    return hash;
}

#endif
