// What a trace of boot code found: how it ended, as a type with its numbers,
// what that means for the disk, and the words that say it.
#ifndef MBRTOOLS_TRACE_VERDICT_RESULT_H
#define MBRTOOLS_TRACE_VERDICT_RESULT_H

#include <stddef.h>
#include <stdint.h>

enum class BootOutcome { boots, stops, undecided };

// How a trace ended. Every end has one meaning for the disk (outcomeOf).
enum class TraceEnd : uint8_t {
    startedPartition,     // the code ran a partition's first sector at 0000:7C00
    ranPartitionCode,     // a next stage ran code it read from inside a partition (its files)
    startedKernel,        // the code entered a kernel it read from the disk (number: its KernelProtocol)
    noBootSignature,      // bytes 510 and 511 are not 55h AAh: the firmware does not start the code
    gaveUpToFirmware,     // int 18h or 19h
    waitsForKey,
    halted,               // hlt with interrupts off, or for good
    faulted,              // a processor exception that the firmware's handler repeats
    invalidInstruction,
    idle,                 // ran on without reading the disk or writing to the screen, still changing
    loop,                 // ran on in a loop that repeats exactly, which nothing can end
    ranIntoEmptyMemory,   // ran into memory that nothing ever filled
    limitWhileWorking,    // a limit passed while the code read or showed things
    unservedCall,         // a BIOS call the trace cannot answer as the firmware would
    interruptInProtectedMode,
    turnedOnPaging,       // the code set control register 0's paging bit
    outOfProcessorTime,   // the host's processor time ran out first: a safety net
    outOfMemory,          // the emulator's process grew past its bound: a safety net
    notTraced,            // number: 0 the run's work was spent, 1 an earlier trace decided the answer
    emulatorFailed,
};
enum { traceEndCount = (int)TraceEnd::emulatorFailed + 1 };

// The limits that count what the code did: the work of emulating it, and the
// emulated PC's memory it touched.
enum class TraceLimit : uint8_t { work, memory };

enum class EmulatorFailure : uint8_t {
    stoppedUnexpectedly,  // at cs:ip
    reachedPastMemory,
    library,              // number: the emulator library's error code
    noPipe,               // number: errno
    noProcess,            // number: errno
    outOfProcessorTime,
    killedBySignal,       // number: the signal
    missedDeadline,       // number: the deadline in milliseconds
    endedEarly,           // number: the exit status
    noDiskCopy,           // number: errno of opening the disk again, read-only
    diskCopyDiffers,      // the disk opened again is another file
    noSandbox,            // number: errno of the step that failed
    refusedSystemCall,    // the sandbox stopped a system call
    badReport,            // its report did not hold together
    tooManyTimeStampReads,  // number: the places the trace can answer them in
};

// How the code entered the kernel it started (startedKernel).
enum class KernelProtocol : uint8_t {
    linuxRealMode,       // the Linux boot protocol: the setup entered in real mode
    linuxProtectedMode,  // its 32-bit code entered with ESI at the setup header
    multiboot,
    multiboot2,
};
enum { kernelProtocolCount = (int)KernelProtocol::multiboot2 + 1 };

// The numbers of an end; each end uses the fields its comment in TraceEnd
// implies, the rest stay 0.
struct TraceEndDetail {
    uint8_t vector;       // gaveUpToFirmware, unservedCall, faulted, interruptInProtectedMode
    uint16_t ax;          // unservedCall
    uint16_t cs;          // faulted, invalidInstruction, stoppedUnexpectedly
    uint32_t ip;
    uint64_t instructions;  // idle: run since the code last worked
    uint32_t address;     // ranIntoEmptyMemory: where
    TraceLimit limit;     // limitWhileWorking; idle when atLimit
    uint8_t atLimit;      // idle: the work or memory limit ended it
    EmulatorFailure failure;  // emulatorFailed
    int32_t number;
};

struct BootTrace {
    BootOutcome outcome;         // outcomeOf(end)
    TraceEnd end;
    TraceEndDetail detail;
    int partition;               // when it boots a partition: the entry, 1..4, or the GUID partition's
                                 // number; else 0 (a kernel started whatever the table says)
    bool guidPartition;          // that partition is one of the GUID partition table's
    uint32_t partitionSystemId;  // system id of that partition's entry; 0 for a GUID partition
    uint64_t sector;             // that partition's first sector
    uint64_t codeSector;         // ranPartitionCode: the sector inside it that the code came from;
                                 // startedKernel: the sector the kernel's code came from
    bool hasNextStage;           // the code started a next stage of its own (GRUB's core)
    uint64_t nextStageSector;
    uint64_t instructions;       // counted a translated block at a time
    uint64_t work;               // the work of emulating them, as the budget counts it (cpu/work_cost.h)
    uint32_t sectorsWritten;     // writes by the boot code, kept in memory only
    uint64_t firstSectorWritten;
    bool firmwareTriesNext;      // the code gave up to the firmware (int 18h, 19h)
    unsigned geometry[3];        // cylinders, heads, sectors a track: the BIOS's CHS calls' geometry
    bool geometryDependent;      // the code read by CHS sectors that the geometry the table's CHS
                                 // fields imply would place elsewhere
    char how[256];               // the end in words (describeTraceEnd), e.g. "waits for a key"
    char screen[25 * (80 * 3 + 1)];  // the text on the emulated screen at the end, UTF-8
};

// The one table of what each end means for the disk.
BootOutcome outcomeOf(TraceEnd end);

// The end as one word for scripts: "waits_for_key", "emulator_failed".
const char* traceEndName(TraceEnd end);

// Records the end and its meaning in trace, and words it in trace.how.
void settleTrace(BootTrace& trace, TraceEnd end, const TraceEndDetail& detail);

// The end in words, as trace.how holds it: "waits for a key", "the emulator
// failed: it ran out of processor time".
void describeTraceEnd(const BootTrace& trace, char* text, size_t size);

// What the code started, as messages name it: "partition 2", "GUID partition
// 1" or "a kernel read from sector 141".
void nameWhatStarted(const BootTrace& trace, char* text, size_t size);

// One line of text as mbrtrace prints it after "DISK: ", e.g.
// `boots partition 1 (system id 06h, sector 63)`, `boots GUID partition 1 (sector 2048)` or
// `stops: "Missing operating system." - the firmware then tries its next boot device`;
// a trace that depends on the BIOS's geometry says so at the end.
void describeBootTrace(const BootTrace& trace, char* text, size_t size);

// Whether a limit, or a safety net, ended the trace before the code decided
// anything: what it would have done next cannot be told.
bool endedAtLimit(const BootTrace& trace);

// The outcome as one word: "boots", "stops" or "undecided".
const char* outcomeName(BootOutcome outcome);

#endif
