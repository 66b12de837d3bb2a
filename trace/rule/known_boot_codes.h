// Boot codes known by name: a hash of bytes 0 to 439 with their variable
// fields masked, for the codes Debian ships, and short published signatures
// for those of other systems, whose bytes are not kept here.
#ifndef MBRTOOLS_TRACE_RULE_KNOWN_BOOT_CODES_H
#define MBRTOOLS_TRACE_RULE_KNOWN_BOOT_CODES_H

#include <stddef.h>
#include <stdint.h>

#include "rule/boot_rules.h"

enum { bootCodeBytes = 440 };

struct ByteRange {
    uint16_t from, to;  // bytes from..to-1
};

struct BytePattern {
    uint16_t offset;
    uint8_t length;  // 0: no pattern
    uint8_t bytes[8];
};

enum { maskedRangeCount = 3, patternCount = 2 };

struct KnownBootCode {
    const char* name;
    BootRule rule;                       // what the code does with the boot indicators
    uint64_t maskedHash;                 // of bytes 0..439, the masked ranges as zeros; 0: by patterns
    ByteRange masked[maskedRangeCount];  // settings, a next stage's address, a copied parameter block
    BytePattern patterns[patternCount];  // all must match, when there is no hash
};

// The known code whose hash or patterns the boot code matches, or nullptr.
const KnownBootCode* identifyBootCode(const uint8_t sector0[512]);

// The hash (pc/fnv_hash.h) of bytes 0..439 with the given ranges read as zeros.
uint64_t maskedCodeHash(const uint8_t sector0[512], const ByteRange* masked, size_t maskedCount);

#endif
