// The rule by which a disk's boot code picks a partition from the boot
// indicators, measured by tracing copies of the sector that differ only in
// one entry's boot indicator, and the words that say it.
#ifndef MBRTOOLS_TRACE_RULE_BOOT_RULE_H
#define MBRTOOLS_TRACE_RULE_BOOT_RULE_H

#include <stddef.h>
#include <stdint.h>

#include "boot_trace.h"
#include "rule/boot_rules.h"

struct KnownBootCode;

// The boot indicators tried on each used entry; the entry's own system id,
// what mbrinval writes there, is tried after these.
inline constexpr uint8_t triedIndicators[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF};
enum { triedFixedCount = 6, triedPerEntry = triedFixedCount + 1 };

// What one tried value did to the entry it was written into.
enum class TriedOutcome { startsIt, startsOther, stops, undecided, notTraced };

struct TriedIndicator {
    uint8_t value;
    bool swapped;  // the entry's own system id in the invalidated layout, as mbrinval writes it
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
    // Some trace read by cylinder, head and sector where the table's own CHS
    // fields were written for another geometry: on the BIOS's (geometry) its
    // reads land elsewhere, or fail.
    bool readsElsewhereByChs;
    unsigned geometry[3];
};

// Tries every used entry of sector0 with each of the tried values (the other
// entries as they are) and classifies the outcomes. plainTrace is the trace
// of sector0 itself, which is not run again. All traces run in one child,
// within what is left of the run's work (runWorkBudget) after plainTrace and
// within twice plainTrace's work for each copy; the measuring stops once the
// rule can no longer change.
BootRuleReport measureBootRule(int diskFd, const uint8_t sector0[512], const BootTrace& plainTrace);

// Whether some entry of the sector is in the invalidated layout: a partition
// that still starts from such a sector needs its reason told.
bool hasInvalidatedEntry(const uint8_t sector0[512]);

// The sector to trace for entry index (0..3) with a tried value: the value
// as its boot indicator in byte 0 and its system id in byte 4; swapped, the
// invalidated layout that mbrinval writes.
void makeTriedSector(const uint8_t sector0[512], int index, uint8_t value, bool swapped, uint8_t out[512]);

// The rule from the outcomes alone (hasNextStage: some trace ran a next
// stage of the code's own; anyUndecided: some trace could not tell).
BootRule classifyBootRule(const EntryTrial* entries, int entryCount, bool hasNextStage,
                          bool anyUndecided);

// One line: "boot code syslinux mbr.bin: it tests only bit 7 of the boot
// indicator", "boot code unknown: ...", and when the code is known but acted
// otherwise here, both.
void describeBootRule(const BootRuleReport& report, char* text, size_t size);

// One line per entry: "partition 1 (system id 83h): 00h stops, ..., 83h boots"
void describeEntryTrial(const EntryTrial& entry, char* text, size_t size);

// The tried value as a key, one per value of the entry: "80", or for the
// swapped system id when it equals a fixed value, "01-swapped".
void triedKey(const EntryTrial& entry, int k, char* text, size_t size);

// The outcome of one tried value in words: "boots", "boots partition 2",
// "stops", "undecided" or "not traced".
void describeTriedOutcome(const TriedIndicator& tried, char* text, size_t size);

// Why the code still starts the partition with this system id after
// mbrinval: "it tests only bit 7 of the boot indicator, and system id 83h has
// it set", "it ignores the boot indicator", ...
void explainStillStarts(const BootRuleReport& report, uint8_t systemId, char* text, size_t size);

#endif
