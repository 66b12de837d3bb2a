// What mbrtrace prints about a trace: one line of text, or one JSON object.
#ifndef MBRTOOLS_TRACE_REPORT_H
#define MBRTOOLS_TRACE_REPORT_H

#include "boot_trace.h"

// DISK: the outcome in words.
void printTraceText(const char* disk, const BootTrace& trace);

// {"disk": ..., "outcome": ..., "partition": ..., ...} and a line feed.
void printTraceJson(const char* disk, const BootTrace& trace);

#endif
