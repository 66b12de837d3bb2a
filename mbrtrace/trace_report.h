// What mbrtrace prints about a trace: one line of text, or one JSON object.
#ifndef MBRTOOLS_TRACE_REPORT_H
#define MBRTOOLS_TRACE_REPORT_H

#include "boot_trace.h"
#include "rule/boot_rule.h"
#include "uefi_report.h"

// DISK: the outcome in words; with a rule (--explain), one line more for the
// rule and one for each entry tried; then the line under UEFI.
void printTraceText(const char* disk, const BootTrace& trace, const BootRuleReport* rule,
                    const UefiReport& uefi);

// {"disk": ..., "outcome": ..., "partition": ..., ...} and a line feed; with a
// rule, also "rule", "boot_code" and the entries' tried values; last "uefi".
void printTraceJson(const char* disk, const BootTrace& trace, const BootRuleReport* rule,
                    const UefiReport& uefi);

#endif
