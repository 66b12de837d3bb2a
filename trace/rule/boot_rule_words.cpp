// The measured rule and its trials in words.
#include <stdio.h>
#include <string.h>

#include "rule/boot_rule.h"
#include "rule/known_boot_codes.h"

namespace {

// Why a code started nothing: it read by cylinder, head and sector, and on
// the BIOS's geometry those reads landed elsewhere.
void appendChsReason(const BootRuleReport& report, char* text, size_t size)
{
    const size_t used = strlen(text);
    if (report.rule != BootRule::startsNothing || !report.readsElsewhereByChs || used + 1 >= size)
        return;
    snprintf(text + used, size - used,
             ", as it reads by cylinder, head and sector and on the BIOS's geometry %u/%u/%u those reads do "
             "not reach the partitions",
             report.geometry[0], report.geometry[1], report.geometry[2]);
}

}  // namespace

void describeBootRule(const BootRuleReport& report, char* text, size_t size)
{
    const char* sentence = bootRuleSentence(report.rule);
    if (!report.knownCode)
        snprintf(text, size, "boot code unknown: %s", sentence);
    else if (report.knownCodeAgrees)
        snprintf(text, size, "boot code %s: %s", report.knownCode->name, sentence);
    else {
        // The name rests on bytes, the rule on what the code did: say both.
        snprintf(text, size, "boot code %s, which %s, but here %s", report.knownCode->name,
                 bootRuleSentence(report.knownCode->rule) + strlen("it "), sentence);
    }
    appendChsReason(report, text, size);
}

void describeTriedOutcome(const TriedIndicator& tried, char* text, size_t size)
{
    switch (tried.outcome) {
    case TriedOutcome::startsIt:
        snprintf(text, size, "boots");
        break;
    case TriedOutcome::startsOther:
        snprintf(text, size, "boots %spartition %d", tried.otherIsGuid ? "GUID " : "", tried.otherPartition);
        break;
    case TriedOutcome::stops:
        snprintf(text, size, "stops");
        break;
    case TriedOutcome::notTraced:
        snprintf(text, size, "not traced");
        break;
    default:
        snprintf(text, size, "undecided");
        break;
    }
}

void triedKey(const EntryTrial& entry, int k, char* text, size_t size)
{
    const TriedIndicator& tried = entry.tried[k];
    bool twice = false;
    for (int other = 0; other < triedPerEntry; ++other)
        twice = twice || (other != k && entry.tried[other].value == tried.value);
    snprintf(text, size, tried.swapped && twice ? "%02X-swapped" : "%02X", tried.value);
}

void describeEntryTrial(const EntryTrial& entry, char* text, size_t size)
{
    int used = snprintf(text, size, "partition %d (system id %02Xh):", entry.number, entry.systemId);
    for (int k = 0; k < triedPerEntry && used > 0 && (size_t)used < size; ++k) {
        char outcome[40], key[16];
        describeTriedOutcome(entry.tried[k], outcome, sizeof outcome);
        triedKey(entry, k, key, sizeof key);
        // "01h" for a key "01", "01h-swapped" for "01-swapped".
        const char* rest = key + 2;
        used += snprintf(text + used, size - (size_t)used, "%s %.2sh%s %s", k == 0 ? "" : ",", key, rest, outcome);
    }
}

void explainStillStarts(const BootRuleReport& report, uint8_t systemId, char* text, size_t size)
{
    const char* sentence = bootRuleSentence(report.rule);
    if (report.rule == BootRule::bit7 && systemId >= 0x80)
        snprintf(text, size, "%s, and system id %02Xh has it set", sentence, systemId);
    else if (report.rule == BootRule::nonZero && systemId != 0)
        snprintf(text, size, "%s, and system id %02Xh is not zero", sentence, systemId);
    else
        snprintf(text, size, "%s", sentence);
}
