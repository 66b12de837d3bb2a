// What mbrtrace prints about a trace: one line of text, or one JSON object.
#ifndef MBRTOOLS_TRACE_REPORT_H
#define MBRTOOLS_TRACE_REPORT_H

#include "boot_rule.h"
#include "boot_trace.h"

// DISK: the outcome in words; with a rule (--explain), one line more for the
// rule and one for each entry tried.
void printTraceText(const char* disk, const BootTrace& trace, const BootRuleReport* rule);

// {"disk": ..., "outcome": ..., "partition": ..., ...} and a line feed; with a
// rule, also "rule", "boot_code" and the entries' tried values.
void printTraceJson(const char* disk, const BootTrace& trace, const BootRuleReport* rule);

#endif
