// Measures how boot code treats the boot indicators: each used entry gets
// each tried value in turn, the other entries stay as they are, and all the
// copies are traced in one child.
#include "rule/boot_rule.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "bootio.h"
#include "rule/known_boot_codes.h"

namespace {

// The copies of a sector may do a little more than the sector itself (a copy
// that boots may run longer than one that stops), but not without bound: each
// may take twice the plain trace's work, or this much when that is less, so
// that measuring costs some times the plain trace, never a budget per copy.
constexpr uint64_t copyWorkFloor = 50000000;

TraceBatch measuringBatch(const BootTrace& plainTrace, size_t copies)
{
    const uint64_t run = runWorkBudget();
    const uint64_t left = plainTrace.work < run ? run - plainTrace.work : 0;
    const uint64_t perCopy = 2 * plainTrace.work > copyWorkFloor ? 2 * plainTrace.work : copyWorkFloor;
    // With a next stage the rule is decided, but what each value does is
    // still worth telling.
    return {perCopy * copies < left ? perCopy * copies : left, perCopy, !plainTrace.hasNextStage};
}

// A GUID partition started behind the protective entry is that entry's own.
TriedOutcome outcomeFor(const BootTrace& trace, const EntryTrial& entry, TriedIndicator& tried)
{
    if (trace.end == TraceEnd::notTraced)
        return TriedOutcome::notTraced;
    if (trace.outcome == BootOutcome::undecided)
        return TriedOutcome::undecided;
    if (trace.outcome != BootOutcome::boots)
        return TriedOutcome::stops;
    // A kernel started whatever the table says is started for this entry too.
    if (trace.end == TraceEnd::startedKernel)
        return TriedOutcome::startsIt;
    if (trace.guidPartition ? entry.systemId == guidProtectiveId : trace.partition == entry.number)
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

// An entry that never starts tells nothing of the rule while another entry
// does: the code prefers the other one (the first bootable entry, say), or
// the partition has no boot sector for it to start.
bool neverStarts(const EntryTrial& entry)
{
    for (const TriedIndicator& tried : entry.tried)
        if (tried.outcome == TriedOutcome::startsIt)
            return false;
    return true;
}

// The tried sectors of every used entry, each distinct one once; traceOf[n]
// is the n-th tried value's index in sectors, or SIZE_MAX for the sector
// itself.
void makeTrials(const uint8_t sector0[512], BootRuleReport& report, std::vector<uint8_t>& sectors,
                std::vector<size_t>& traceOf)
{
    for (int index = 0; index < 4; ++index) {
        const EntryValues values = decodeEntry(partitionEntryOf(sector0, index));
        if (values.type == 0)
            continue;
        EntryTrial& entry = report.entries[report.entryCount++];
        entry.number = index + 1;
        entry.systemId = values.type;
        for (int k = 0; k < triedPerEntry; ++k) {
            TriedIndicator& tried = entry.tried[k];
            tried.swapped = k == triedFixedCount;
            tried.value = tried.swapped ? values.type : triedIndicators[k];
            uint8_t sector[512];
            makeTriedSector(sector0, index, tried.value, tried.swapped, sector);
            const size_t count = sectors.size() / 512;
            size_t found = memcmp(sector, sector0, 512) == 0 ? SIZE_MAX : count;
            for (size_t s = 0; s < count && found == count; ++s)
                if (memcmp(&sectors[s * 512], sector, 512) == 0)
                    found = s;
            if (found == count)
                sectors.insert(sectors.end(), sector, sector + 512);
            traceOf.push_back(found);
        }
    }
}

}  // namespace

bool hasInvalidatedEntry(const uint8_t sector0[512])
{
    for (int index = 0; index < 4; ++index)
        if (entryLayout(partitionEntryOf(sector0, index)) == EntryLayout::invalidated)
            return true;
    return false;
}

void makeTriedSector(const uint8_t sector0[512], int index, uint8_t value, bool swapped, uint8_t out[512])
{
    memcpy(out, sector0, 512);
    PartitionEntry entry = partitionEntryOf(sector0, index);
    const uint8_t systemId = decodeEntry(entry).type;
    if (swapped)
        encodeEntry(entry, {(uint8_t)bootable, systemId}, EntryLayout::invalidated);
    else
        encodeEntry(entry, {value, systemId}, EntryLayout::normal);
    setPartitionEntry(out, index, entry);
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
        if (neverStarts(entries[i]))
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
    std::vector<uint8_t> sectors;  // 512 bytes each
    std::vector<size_t> traceOf;
    makeTrials(sector0, report, sectors, traceOf);
    report.knownCode = identifyBootCode(sector0);
    // A trace that a limit cut off has no outcome of its own to compare
    // with, and its copies would be cut off too.
    const bool cutOff = endedAtLimit(plainTrace);
    std::vector<BootTrace> traces(sectors.size() / 512);
    if (!cutOff && report.entryCount > 0) {
        const TraceBatch batch = measuringBatch(plainTrace, traces.size());
        traceBootCodes(diskFd, reinterpret_cast<const uint8_t(*)[512]>(sectors.data()), traces.size(),
                       traces.data(), batch);
    } else {
        TraceEndDetail detail = TraceEndDetail();
        detail.number = 1;
        for (BootTrace& trace : traces)
            settleTrace(trace, TraceEnd::notTraced, detail);
    }
    bool nextStage = plainTrace.hasNextStage, undecided = false;
    report.readsElsewhereByChs = plainTrace.geometryDependent;
    size_t n = 0;
    for (int i = 0; i < report.entryCount; ++i)
        for (TriedIndicator& tried : report.entries[i].tried) {
            const size_t at = traceOf[n++];
            const BootTrace& trace = at == SIZE_MAX ? plainTrace : traces[at];
            tried.outcome = outcomeFor(trace, report.entries[i], tried);
            nextStage = nextStage || trace.hasNextStage;
            undecided = undecided || tried.outcome == TriedOutcome::undecided ||
                        tried.outcome == TriedOutcome::notTraced;
            report.readsElsewhereByChs = report.readsElsewhereByChs || trace.geometryDependent;
        }
    for (int k = 0; k < 3; ++k)
        report.geometry[k] = plainTrace.geometry[k];
    report.rule = cutOff && report.entryCount > 0
                      ? BootRule::notMeasured
                      : classifyBootRule(report.entries, report.entryCount, nextStage, undecided);
    report.knownCodeAgrees = report.knownCode && report.knownCode->rule == report.rule;
    return report;
}
