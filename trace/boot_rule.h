// The rule by which a disk's boot code picks a partition from the boot
// indicators, measured by tracing copies of the sector that differ only in
// one entry's boot indicator, and the words that say it.
#ifndef MBRTOOLS_BOOT_RULE_H
#define MBRTOOLS_BOOT_RULE_H

#include <stddef.h>
#include <stdint.h>

#include "boot_trace.h"

struct KnownBootCode;

enum class BootRule {
    exactly80,         // starts an entry only when its boot indicator is exactly 80h
    bit7,              // 80h to FFh count as bootable
    nonZero,           // any non-zero boot indicator counts
    ignoresIndicator,  // starts the entry whatever its boot indicator (a boot manager)
    nextStage,         // a next stage of its own reads the table later (GRUB's core image)
    startsNothing,     // starts no partition whatever the indicator
    noneOfThese,       // the outcomes fit none of the rules above
    undecided,         // some trace could not tell
    noEntry,           // no used entry to try
};

// The boot indicators tried on each used entry; the entry's own system id,
// what mbrinval writes there, is tried after these.
inline constexpr uint8_t triedIndicators[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF};
enum { triedFixedCount = 6, triedPerEntry = triedFixedCount + 1 };

// What one tried value did to the entry it was written into.
enum class TriedOutcome { startsIt, startsOther, stops, undecided };

struct TriedIndicator {
    uint8_t value;
    TriedOutcome outcome;
    int otherPartition;  // startsOther: the partition started instead
    bool otherIsGuid;
};

struct EntryTrial {
    int number;        // 1..4
    uint8_t systemId;  // the entry's effective system id
    TriedIndicator tried[triedPerEntry];
};

struct BootRuleReport {
    BootRule rule;
    EntryTrial entries[4];
    int entryCount;                 // used entries tried
    const KnownBootCode* knownCode;  // nullptr: unknown
    bool knownCodeAgrees;           // the measured rule is the one the known code has
};

// Tries every used entry of sector0 with each of the tried values (the other
// entries as they are) and classifies the outcomes. plainTrace is the trace
// of sector0 itself, which is not run again. All traces run in one child.
BootRuleReport measureBootRule(int diskFd, const uint8_t sector0[512], const BootTrace& plainTrace);

// Whether some entry of the sector is in the invalidated layout: a partition
// that still starts from such a sector needs its reason told.
bool hasInvalidatedEntry(const uint8_t sector0[512]);

// The sector to trace for entry index (0..3) with its byte 0 set to value:
// normal layout with the entry's system id in byte 4, except the entry's own
// system id, which gets the invalidated layout that mbrinval writes.
void makeTriedSector(const uint8_t sector0[512], int index, uint8_t value, uint8_t out[512]);

// The rule from the outcomes alone (hasNextStage: some trace ran a next
// stage of the code's own; anyUndecided: some trace could not tell).
BootRule classifyBootRule(const EntryTrial* entries, int entryCount, bool hasNextStage,
                          bool anyUndecided);

// "it tests only bit 7 of the boot indicator"
const char* bootRuleSentence(BootRule rule);

// The rule as one word for JSON: "exactly_80h", "bit_7", ...
const char* bootRuleName(BootRule rule);

// One line: "boot code syslinux mbr.bin: it tests only bit 7 of the boot
// indicator", "boot code unknown: ...", and when the code is known but acted
// otherwise here, both.
void describeBootRule(const BootRuleReport& report, char* text, size_t size);

// One line per entry: "partition 1 (system id 83h): 00h stops, ..., 83h boots"
void describeEntryTrial(const EntryTrial& entry, char* text, size_t size);

// The outcome of one tried value in words: "boots", "boots partition 2",
// "stops" or "undecided".
void describeTriedOutcome(const TriedIndicator& tried, char* text, size_t size);

// Why the code still starts the partition with this system id after
// mbrinval: "it tests only bit 7 of the boot indicator, and system id 83h has
// it set", "it ignores the boot indicator", ...
void explainStillStarts(const BootRuleReport& report, uint8_t systemId, char* text, size_t size);

#endif
