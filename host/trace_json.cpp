// The members of a trace's JSON object.
#include "trace_json.h"

#include <stdio.h>

#include "json_string.h"
#include "rule/known_boot_codes.h"

namespace {

// Prints a boot trace to standard output as comma-separated JSON members with no braces around
// them. Values that hold only for some outcomes print as null elsewhere, so the trace's own keys
// appear whatever the outcome was. The rule members come last, and only when the caller passes a
// rule report. They bring their own leading comma, so the list is well formed with or without
// them.
void putNumberOrNull(bool present, unsigned long long value)
{
    if (present)
        printf("%llu", value);
    else
        printf("null");
}

void putRuleMembers(const BootRuleReport& rule)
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
        printf("%s{\"partition\": %d, \"system_id\": %u, \"system_id_hex\": ", i == 0 ? "" : ",\n  ",
               entry.number, (unsigned)entry.systemId);
        putHexId(entry.systemId);
        printf(", \"tried\": {");
        for (int k = 0; k < triedPerEntry; ++k) {
            char outcome[40], key[16];
            describeTriedOutcome(entry.tried[k], outcome, sizeof outcome);
            triedKey(entry, k, key, sizeof key);
            printf("%s\"%s\": \"%s\"", k == 0 ? "" : ", ", key, outcome);
        }
        printf("}}");
    }
    printf("]");
}

}  // namespace

void putTraceMembers(const BootTrace& trace, const BootRuleReport* rule)
{
    // A kernel started whatever the table says names no partition.
    const bool boots = trace.outcome == BootOutcome::boots && trace.end != TraceEnd::startedKernel;
    printf("\"outcome\": \"%s\", \"end\": \"%s\", \"partition\": ", outcomeName(trace.outcome),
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
    printf(", \"system_id_hex\": ");
    if (boots && !trace.guidPartition)
        putHexId(trace.partitionSystemId);
    else
        printf("null");
    printf(", \"sector\": ");
    putNumberOrNull(boots, trace.sector);
    printf(",\n \"how\": ");
    putJsonString(trace.how);
    printf(",\n \"screen\": ");
    putJsonString(trace.screen);
    printf(",\n \"next_stage_sector\": ");
    putNumberOrNull(trace.hasNextStage, trace.nextStageSector);
    printf(", \"code_sector\": ");
    putNumberOrNull(trace.end == TraceEnd::ranPartitionCode || trace.end == TraceEnd::startedKernel,
                    trace.codeSector);
    // What a safety net cut off depends on the host: no count of it.
    const bool counted = trace.end != TraceEnd::outOfProcessorTime && trace.end != TraceEnd::outOfMemory &&
                         trace.end != TraceEnd::emulatorFailed && trace.end != TraceEnd::notTraced;
    printf(", \"sectors_written\": %u, \"instructions\": ", (unsigned)trace.sectorsWritten);
    putNumberOrNull(counted, trace.instructions);
    printf(", \"work\": ");
    putNumberOrNull(counted, trace.work);
    printf(",\n \"geometry\": ");
    // None when the emulator failed before it made the disk.
    if (trace.geometry[1] != 0)
        printf("[%u, %u, %u]", trace.geometry[0], trace.geometry[1], trace.geometry[2]);
    else
        printf("null");
    printf(", \"geometry_dependent\": %s", trace.geometryDependent ? "true" : "false");
    if (rule)
        putRuleMembers(*rule);
}
