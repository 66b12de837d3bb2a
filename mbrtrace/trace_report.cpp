// mbrtrace's two output forms.
#include "trace_report.h"

#include <stdio.h>

#include "json_string.h"

void printTraceText(const char* disk, const BootTrace& trace)
{
    char line[2600];
    describeBootTrace(trace, line, sizeof line);
    printf("%s: %s\n", disk, line);
}

namespace {

void putNumberOrNull(bool present, unsigned long long value)
{
    if (present)
        printf("%llu", value);
    else
        printf("null");
}

}  // namespace

void printTraceJson(const char* disk, const BootTrace& trace)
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
    printf(", \"sectors_written\": %u, \"instructions\": %llu}\n", (unsigned)trace.sectorsWritten,
           (unsigned long long)trace.instructions);
}
