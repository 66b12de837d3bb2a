// Measures how boot code treats the boot indicators: each used entry gets
// each tried value in turn, the other entries stay as they are, and all the
// copies are traced in one child.
#include "boot_rule.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "bootio.h"
#include "known_boot_codes.h"

namespace {

enum : uint8_t { protectiveId = 0xEE };
enum { entryOffset = 446, entrySize = 16, systemIdByte = 4 };

PartitionEntry entryOf(const uint8_t* sector, int index)
{
    BootRecord record;
    memcpy(&record, sector, sizeof record);
    return record.bootInfo.partEntry[index];
}

// A GUID partition started behind the protective entry is that entry's own.
TriedOutcome outcomeFor(const BootTrace& trace, const EntryTrial& entry, TriedIndicator& tried)
{
    if (trace.outcome == BootOutcome::undecided)
        return TriedOutcome::undecided;
    if (trace.outcome != BootOutcome::boots)
        return TriedOutcome::stops;
    if (trace.guidPartition ? entry.systemId == protectiveId : trace.partition == entry.number)
        return TriedOutcome::startsIt;
    tried.otherPartition = trace.partition;
    tried.otherIsGuid = trace.guidPartition;
    return TriedOutcome::startsOther;
}

// The rule of one entry from the fixed values that started it.
BootRule ruleOfEntry(const EntryTrial& entry)
{
    unsigned starts = 0;
    for (int k = 0; k < triedFixedCount; ++k)
        if (entry.tried[k].outcome == TriedOutcome::startsIt)
            starts |= 1u << k;
    // Bits in the order of triedIndicators: 00h 01h 7Fh 80h 81h FFh.
    switch (starts) {
    case 0x08:
        return BootRule::exactly80;
    case 0x38:
        return BootRule::bit7;
    case 0x3E:
        return BootRule::nonZero;
    case 0x3F:
        return BootRule::ignoresIndicator;
    case 0x00:
        return BootRule::startsNothing;
    default:
        return BootRule::noneOfThese;
    }
}

// An entry that never starts while another partition does tells nothing of
// the rule: the code prefers the other one (the first bootable entry, say).
bool isShadowed(const EntryTrial& entry)
{
    bool other = false;
    for (const TriedIndicator& tried : entry.tried) {
        if (tried.outcome == TriedOutcome::startsIt)
            return false;
        other = other || tried.outcome == TriedOutcome::startsOther;
    }
    return other;
}

}  // namespace

bool hasInvalidatedEntry(const uint8_t sector0[512])
{
    for (int index = 0; index < 4; ++index)
        if (entryLayout(entryOf(sector0, index)) == EntryLayout::invalidated)
            return true;
    return false;
}

void makeTriedSector(const uint8_t sector0[512], int index, uint8_t value, uint8_t out[512])
{
    memcpy(out, sector0, 512);
    const uint8_t systemId = decodeEntry(entryOf(sector0, index)).type;
    uint8_t* entry = out + entryOffset + index * entrySize;
    entry[0] = value;
    entry[systemIdByte] = value == systemId ? (uint8_t)bootable : systemId;
}

BootRule classifyBootRule(const EntryTrial* entries, int entryCount, bool hasNextStage,
                          bool anyUndecided)
{
    if (entryCount == 0)
        return BootRule::noEntry;
    if (hasNextStage)
        return BootRule::nextStage;
    if (anyUndecided)
        return BootRule::undecided;
    bool anyInformative = false, anyStart = false;
    BootRule rule = BootRule::startsNothing;
    for (int i = 0; i < entryCount; ++i) {
        for (const TriedIndicator& tried : entries[i].tried)
            anyStart = anyStart || tried.outcome != TriedOutcome::stops;
        if (isShadowed(entries[i]))
            continue;
        const BootRule own = ruleOfEntry(entries[i]);
        if (anyInformative && own != rule)
            return BootRule::noneOfThese;
        rule = own;
        anyInformative = true;
    }
    if (!anyInformative)
        return anyStart ? BootRule::noneOfThese : BootRule::startsNothing;
    return rule;
}

BootRuleReport measureBootRule(int diskFd, const uint8_t sector0[512], const BootTrace& plainTrace)
{
    BootRuleReport report = {};
    // Each distinct sector is traced once; the sector as it is was traced already.
    std::vector<uint8_t> sectors;  // 512 bytes each
    std::vector<size_t> traceOf;  // per tried value: index into sectors, or SIZE_MAX for plain
    for (int index = 0; index < 4; ++index) {
        const EntryValues values = decodeEntry(entryOf(sector0, index));
        if (values.type == 0)
            continue;
        EntryTrial& entry = report.entries[report.entryCount++];
        entry.number = index + 1;
        entry.systemId = values.type;
        for (int k = 0; k < triedPerEntry; ++k) {
            const uint8_t value = k < triedFixedCount ? triedIndicators[k] : values.type;
            entry.tried[k].value = value;
            uint8_t tried[512];
            makeTriedSector(sector0, index, value, tried);
            const size_t count = sectors.size() / 512;
            size_t found = memcmp(tried, sector0, 512) == 0 ? SIZE_MAX : count;
            for (size_t s = 0; s < count && found == count; ++s)
                if (memcmp(&sectors[s * 512], tried, 512) == 0)
                    found = s;
            if (found == count)
                sectors.insert(sectors.end(), tried, tried + 512);
            traceOf.push_back(found);
        }
    }
    std::vector<BootTrace> traces(sectors.size() / 512);
    traceBootCodes(diskFd, reinterpret_cast<const uint8_t(*)[512]>(sectors.data()), traces.size(),
                   traces.data());
    bool nextStage = plainTrace.hasNextStage, undecided = false;
    size_t n = 0;
    for (int i = 0; i < report.entryCount; ++i)
        for (TriedIndicator& tried : report.entries[i].tried) {
            const size_t at = traceOf[n++];
            const BootTrace& trace = at == SIZE_MAX ? plainTrace : traces[at];
            tried.outcome = outcomeFor(trace, report.entries[i], tried);
            nextStage = nextStage || trace.hasNextStage;
            undecided = undecided || tried.outcome == TriedOutcome::undecided;
        }
    report.rule = classifyBootRule(report.entries, report.entryCount, nextStage, undecided);
    report.knownCode = identifyBootCode(sector0);
    report.knownCodeAgrees = report.knownCode && report.knownCode->rule == report.rule;
    return report;
}

const char* bootRuleSentence(BootRule rule)
{
    switch (rule) {
    case BootRule::exactly80:
        return "it starts an entry only when its boot indicator is exactly 80h";
    case BootRule::bit7:
        return "it tests only bit 7 of the boot indicator";
    case BootRule::nonZero:
        return "it takes any non-zero boot indicator as bootable";
    case BootRule::ignoresIndicator:
        return "it ignores the boot indicator";
    case BootRule::nextStage:
        return "it leaves the table to a next stage of its own";
    case BootRule::startsNothing:
        return "it starts no partition whatever the boot indicator";
    case BootRule::noneOfThese:
        return "it follows none of the simple rules of the boot indicator";
    case BootRule::undecided:
        return "its rule cannot be told: a trace was undecided";
    default:
        return "it has no used entry to try";
    }
}

const char* bootRuleName(BootRule rule)
{
    switch (rule) {
    case BootRule::exactly80:
        return "exactly_80h";
    case BootRule::bit7:
        return "bit_7";
    case BootRule::nonZero:
        return "non_zero";
    case BootRule::ignoresIndicator:
        return "ignores_indicator";
    case BootRule::nextStage:
        return "next_stage";
    case BootRule::startsNothing:
        return "starts_nothing";
    case BootRule::noneOfThese:
        return "none_of_these";
    case BootRule::undecided:
        return "undecided";
    default:
        return "no_entry";
    }
}

void describeBootRule(const BootRuleReport& report, char* text, size_t size)
{
    const char* sentence = bootRuleSentence(report.rule);
    if (!report.knownCode)
        snprintf(text, size, "boot code unknown: %s", sentence);
    else if (report.knownCodeAgrees)
        snprintf(text, size, "boot code %s: %s", report.knownCode->name, sentence);
    else {
        // The name rests on bytes, the rule on what the code did: say both.
        char known[120];
        snprintf(known, sizeof known, "%s", bootRuleSentence(report.knownCode->rule));
        snprintf(text, size, "boot code %s, which %s, but here %s", report.knownCode->name,
                 known + strlen("it "), sentence);
    }
}

void describeTriedOutcome(const TriedIndicator& tried, char* text, size_t size)
{
    switch (tried.outcome) {
    case TriedOutcome::startsIt:
        snprintf(text, size, "boots");
        break;
    case TriedOutcome::startsOther:
        snprintf(text, size, "boots %spartition %d", tried.otherIsGuid ? "GUID " : "",
                 tried.otherPartition);
        break;
    case TriedOutcome::stops:
        snprintf(text, size, "stops");
        break;
    default:
        snprintf(text, size, "undecided");
        break;
    }
}

void describeEntryTrial(const EntryTrial& entry, char* text, size_t size)
{
    int used = snprintf(text, size, "partition %d (system id %02Xh):", entry.number, entry.systemId);
    for (int k = 0; k < triedPerEntry && used > 0 && (size_t)used < size; ++k) {
        char outcome[40];
        describeTriedOutcome(entry.tried[k], outcome, sizeof outcome);
        used += snprintf(text + used, size - (size_t)used, "%s %02Xh %s", k == 0 ? "" : ",",
                         entry.tried[k].value, outcome);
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
