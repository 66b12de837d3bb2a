// mbrtrace's two output forms.
#include "trace_report.h"

#include <stdio.h>

#include "json_string.h"
#include "quoted_name.h"
#include "trace_json.h"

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

void printTraceJson(const char* disk, const BootTrace& trace, const BootRuleReport* rule,
                    const UefiReport& uefi)
{
    printf("{\"disk\": ");
    putJsonString(disk);
    printf(", ");
    putTraceMembers(trace, rule);
    printf(",\n ");
    putUefiJson(uefi);
    printf("}\n");
}
