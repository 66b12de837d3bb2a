// A trace of boot code as the members of a JSON object, the same in
// mbrtrace --json and in the writers' --json.
#ifndef MBRTOOLS_TRACE_JSON_H
#define MBRTOOLS_TRACE_JSON_H

#include "boot_trace.h"
#include "rule/boot_rule.h"

// "outcome": ..., "end": ..., "partition": ..., up to "geometry_dependent";
// with a rule, also "rule", "boot_code", "boot_code_agrees", "explanation" and
// "entries". No braces: the caller opens and closes the object.
void putTraceMembers(const BootTrace& trace, const BootRuleReport* rule);

#endif
