// The writers' JSON object. Its names follow mbrlist --json (layout, boot,
// type, boot_part, signature, filesystem) and mbrtrace --json (each trace's
// members).
#include "change_json.h"

#include <stdio.h>
#include <string.h>

#include "json_string.h"
#include "sector_kind.h"
#include "trace_json.h"

namespace {

// What the run did, as one word.
const char* resultName(const ChangeReport& report)
{
    switch (report.result.outcome) {
    case ChangeOutcome::nothingToDo:
        return "nothing_to_do";
    case ChangeOutcome::refused:
        return "refused";
    case ChangeOutcome::signatureMissing:
        return "no_signature";
    case ChangeOutcome::notPartitionTable:
        return "not_partition_table";
    case ChangeOutcome::withheld:
        return report.options.request.dryRun ? "dry_run" : "withheld";
    case ChangeOutcome::written:
        return report.record.changed ? "written" : "unchanged";
    case ChangeOutcome::readFailed:
        return report.disk.lockedByOther ? "locked" : "read_failed";
    case ChangeOutcome::writeFailed:
        return report.disk.changedSinceRead ? "changed_meanwhile" : "write_failed";
    }
    return "write_failed";
}

// The sector as the writer makes it from the one read. Its rule is a function
// of the sector alone: run again here, it gives the sector the flow made, and
// the sector read where it changed nothing or refused.
BootRecord newSectorOf(const Changer& changer, const BootRecord& asRead)
{
    BootRecord made = asRead;
    // decide works on the copy in place. Any decision but change puts the bytes read back, so the
    // caller's comparison then finds no difference.
    if (changer.decide(made).decision != Decision::change)
        made = asRead;
    return made;
}

const char* layoutName(const PartitionEntry& part)
{
    // Every layout other than normal is reported as invalidated.
    return entryLayout(part) == EntryLayout::normal ? "normal" : "invalidated";
}

void putSide(const char* name, const PartitionEntry& part)
{
    printf("\"%s\": {\"layout\": \"%s\", \"boot_part\": %s}", name, layoutName(part),
           part.bootIndicator == bootable ? "true" : "false");
}

void putPartitions(const BootRecord& before, const BootRecord& after)
{
    printf(",\n \"partitions\": [\n");
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& old = before.bootInfo.partEntry[i];
        const PartitionEntry& made = after.bootInfo.partEntry[i];
        const EntryValues values = decodeEntry(old);
        printf("  {\"number\": %d, \"boot\": %u, \"type\": %u, \"type_hex\": ", i + 1, values.boot,
               values.type);
        putHexId(values.type);
        printf(", \"changed\": %s, ", memcmp(&old, &made, sizeof old) != 0 ? "true" : "false");
        putSide("before", old);
        printf(", ");
        putSide("after", made);
        printf("}%s\n", i < 3 ? "," : "");
    }
    printf(" ]");
}

void putTrace(const char* name, bool traced, const BootTrace& trace, const BootRuleReport* rule)
{
    printf(",\n \"%s\": ", name);
    // The member is printed even without a trace, as null, so a reader of the object finds the
    // same names in every report.
    if (!traced) {
        printf("null");
        return;
    }
    printf("{");
    putTraceMembers(trace, rule);
    printf("}");
}

void putStringOrNull(const char* text)
{
    // An empty text stands for an absent one: printChangeJson passes "" for a backup that was not
    // made.
    if (text[0] == '\0')
        printf("null");
    else
        putJsonString(text);
}

// The DOS program's line without its line feed.
void putMessage(const char* message)
{
    char line[256];
    // The copy leaves the caller's message whole and cuts it to 255 characters.
    snprintf(line, sizeof line, "%s", message);
    // The text ends at its first line feed. Without one, strcspn gives the full length, and the
    // write only replaces the ending NUL with another.
    line[strcspn(line, "\n")] = '\0';
    putStringOrNull(line);
}

void putWarnings(const ChangeWarnings& warnings)
{
    printf(",\n \"warnings\": [");
    for (int i = 0; i < warnings.count; ++i) {
        // The separator goes before each warning but the first, so one warning needs no comma and
        // none at all gives an empty array.
        printf("%s{\"kind\": \"%s\", \"message\": ", i == 0 ? "" : ",\n  ",
               changeWarningName(warnings.items[i].kind));
        putJsonString(warnings.items[i].text);
        printf("}");
    }
    printf("]");
}

}  // namespace

void printChangeJson(const ChangeReport& report)
{
    const WriteRecord& record = report.record;
    const bool read = report.disk.wasRead;
    const BootRecord& before = report.disk.sectorRead;
    const BootRecord after = read ? newSectorOf(report.writer.changer, before) : before;
    const bool changed = read && memcmp(&before, &after, sizeof before) != 0;
    const bool written = report.result.outcome == ChangeOutcome::written && changed;
    printf("{\"disk\": ");
    putStringOrNull(report.disk.path);
    printf(", \"result\": \"%s\", \"message\": ", resultName(report));
    putMessage(report.message);
    printf(",\n \"changed\": %s, \"written\": %s, \"dry_run\": %s, \"backup\": ",
           changed ? "true" : "false", written ? "true" : "false",
           report.options.request.dryRun ? "true" : "false");
    putStringOrNull(record.backupMade || record.backupKept ? report.options.backupPath : "");
    // Nothing of the sector when it could not be read.
    if (read)
        printf(", \"signature\": %s, \"filesystem\": %s", hasBootSignature(before) ? "true" : "false",
               fileSystemJsonValue(fileSystemOf(before)));
    else
        printf(", \"signature\": null, \"filesystem\": null");
    if (read)
        putPartitions(before, after);
    else
        printf(",\n \"partitions\": null");
    putTrace("trace_before", record.tracedSectorRead, record.sectorReadTrace, nullptr);
    putTrace("trace_after", record.traced, record.trace,
             record.ruleMeasured ? &record.rule : nullptr);
    putWarnings(report.warnings);
    printf(",\n \"reason\": ");
    putStringOrNull(report.reason);
    printf(", \"status\": %d}\n", report.status);
}
