// The rules by which boot code picks a partition from the boot indicators, as
// a type, each with its one word for scripts and its sentence.
#ifndef MBRTOOLS_TRACE_RULE_BOOT_RULES_H
#define MBRTOOLS_TRACE_RULE_BOOT_RULES_H

enum class BootRule {
    exactly80,         // starts an entry only when its boot indicator is exactly 80h
    bit7,              // 80h to FFh count as bootable
    nonZero,           // any non-zero boot indicator counts
    ignoresIndicator,  // starts the entry whatever its boot indicator (a boot manager)
    nextStage,         // a next stage of its own reads the table later (GRUB's core image)
    startsNothing,     // starts no partition whatever the indicator
    noneOfThese,       // the outcomes fit none of the rules above
    undecided,         // some trace could not tell
    notMeasured,       // the trace of the sector as it is was cut off: nothing to compare with
    noEntry,           // no used entry to try
};
enum { bootRuleCount = (int)BootRule::noEntry + 1 };

// The rule as one word for JSON: "exactly_80h", "bit_7", ...
const char* bootRuleName(BootRule rule);

// "it tests only bit 7 of the boot indicator"
const char* bootRuleSentence(BootRule rule);

#endif
