// The safety nets behind a trace's limits, which may only end a trace
// undecided: the processor time one trace may take, and the resident memory
// its process may add. A build under the sanitizers, whose checks slow the
// trace's own code and grow its memory several times over, sets its own.
#ifndef MBRTOOLS_TRACE_VERDICT_SAFETY_NETS_H
#define MBRTOOLS_TRACE_VERDICT_SAFETY_NETS_H

#include <stdint.h>

#ifndef MBR_TRACE_PROCESSOR_SECONDS
#define MBR_TRACE_PROCESSOR_SECONDS 6
#endif
#ifndef MBR_TRACE_MEMORY_MIB
#define MBR_TRACE_MEMORY_MIB 120
#endif

enum : unsigned { traceProcessorSeconds = MBR_TRACE_PROCESSOR_SECONDS };
enum : uint64_t { traceMemoryMiB = MBR_TRACE_MEMORY_MIB };

#endif
