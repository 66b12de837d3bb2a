// mbrtrace's two output forms.
#include "trace_report.h"

#include <stdio.h>

#include "json_string.h"
#include "known_boot_codes.h"
#include "quoted_name.h"

void printTraceText(const char* disk, const BootTrace& trace, const BootRuleReport* rule,
                    const UefiReport& uefi)
{
    char line[sizeof trace.screen + sizeof trace.how + 200];
    describeBootTrace(trace, line, sizeof line);
    // Quoted as on standard error: a name could otherwise forge a line of its
    // own, or reach the terminal with its escape sequences.
    const QuotedName name(disk);
    printf("%s: %s\n", name.text, line);
    if (rule) {
        describeBootRule(*rule, line, sizeof line);
        printf("%s: %s\n", name.text, line);
        for (int i = 0; i < rule->entryCount; ++i) {
            describeEntryTrial(rule->entries[i], line, sizeof line);
            printf("%s: %s\n", name.text, line);
        }
    }
    printUefiText(name.text, uefi);
}

namespace {

void putNumberOrNull(bool present, unsigned long long value)
{
    if (present)
        printf("%llu", value);
    else
        printf("null");
}

void putRuleJson(const BootRuleReport& rule)
{
    printf(",\n \"rule\": \"%s\", \"boot_code\": ", bootRuleName(rule.rule));
    putJsonString(rule.knownCode ? rule.knownCode->name : "unknown");
    printf(", \"boot_code_agrees\": %s,\n \"explanation\": ",
           rule.knownCode ? (rule.knownCodeAgrees ? "true" : "false") : "null");
    char line[400];
    describeBootRule(rule, line, sizeof line);
    putJsonString(line);
    printf(",\n \"entries\": [");
    for (int i = 0; i < rule.entryCount; ++i) {
        const EntryTrial& entry = rule.entries[i];
        printf("%s{\"partition\": %d, \"system_id\": %u, \"tried\": {", i == 0 ? "" : ",\n  ",
               entry.number, (unsigned)entry.systemId);
        for (int k = 0; k < triedPerEntry; ++k) {
            char outcome[40];
            describeTriedOutcome(entry.tried[k], outcome, sizeof outcome);
            printf("%s\"%02X\": \"%s\"", k == 0 ? "" : ", ", entry.tried[k].value, outcome);
        }
        printf("}}");
    }
    printf("]");
}

}  // namespace

void printTraceJson(const char* disk, const BootTrace& trace, const BootRuleReport* rule,
                    const UefiReport& uefi)
{
    const bool boots = trace.outcome == BootOutcome::boots;
    printf("{\"disk\": ");
    putJsonString(disk);
    printf(", \"outcome\": \"%s\", \"end\": \"%s\", \"partition\": ", outcomeName(trace.outcome),
           traceEndName(trace.end));
    putNumberOrNull(boots, (unsigned long long)trace.partition);
    printf(", \"partition_table\": ");
    if (boots)
        printf("\"%s\"", trace.guidPartition ? "gpt" : "mbr");
    else
        printf("null");
    // A GUID partition has a type GUID, not a system id.
    printf(", \"system_id\": ");
    putNumberOrNull(boots && !trace.guidPartition, trace.partitionSystemId);
    printf(", \"sector\": ");
    putNumberOrNull(boots, trace.sector);
    printf(",\n \"how\": ");
    putJsonString(trace.how);
    printf(",\n \"screen\": ");
    putJsonString(trace.screen);
    printf(",\n \"next_stage_sector\": ");
    putNumberOrNull(trace.hasNextStage, trace.nextStageSector);
    printf(", \"sectors_written\": %u, \"instructions\": %llu,\n \"geometry\": ",
           (unsigned)trace.sectorsWritten, (unsigned long long)trace.instructions);
    // None when the emulator failed before it made the disk.
    if (trace.geometry[1] != 0)
        printf("[%u, %u, %u]", trace.geometry[0], trace.geometry[1], trace.geometry[2]);
    else
        printf("null");
    printf(", \"geometry_dependent\": %s", trace.geometryDependent ? "true" : "false");
    if (rule)
        putRuleJson(*rule);
    printf(",\n ");
    putUefiJson(uefi);
    printf("}\n");
}
