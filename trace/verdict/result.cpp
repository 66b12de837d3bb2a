// The meaning of each way a trace ends, in one table, and its words.
#include "verdict/result.h"

#include <stdio.h>
#include <string.h>
#include <unicorn/unicorn.h>

namespace {

struct EndMeaning {
    TraceEnd end;
    BootOutcome outcome;
    const char* name;  // for scripts
};

// Code that gives up, faults, or stands still (waits for a key, halts, runs in
// a loop that repeats exactly, with nothing that could end it) stops the
// boot; code still changing its state at a limit, or that the trace cannot
// follow, is undecided.
constexpr EndMeaning meanings[] = {
    {TraceEnd::startedPartition, BootOutcome::boots, "started_partition"},
    {TraceEnd::ranPartitionCode, BootOutcome::boots, "ran_partition_code"},
    {TraceEnd::startedKernel, BootOutcome::boots, "started_kernel"},
    {TraceEnd::noBootSignature, BootOutcome::stops, "no_boot_signature"},
    {TraceEnd::gaveUpToFirmware, BootOutcome::stops, "gave_up_to_firmware"},
    {TraceEnd::waitsForKey, BootOutcome::stops, "waits_for_key"},
    {TraceEnd::halted, BootOutcome::stops, "halted"},
    {TraceEnd::faulted, BootOutcome::stops, "faulted"},
    {TraceEnd::invalidInstruction, BootOutcome::stops, "invalid_instruction"},
    {TraceEnd::idle, BootOutcome::undecided, "idle"},
    {TraceEnd::loop, BootOutcome::stops, "loop"},
    {TraceEnd::ranIntoEmptyMemory, BootOutcome::stops, "ran_into_empty_memory"},
    {TraceEnd::limitWhileWorking, BootOutcome::undecided, "limit_while_working"},
    {TraceEnd::unservedCall, BootOutcome::undecided, "unserved_call"},
    {TraceEnd::interruptInProtectedMode, BootOutcome::undecided, "interrupt_in_protected_mode"},
    {TraceEnd::turnedOnPaging, BootOutcome::undecided, "turned_on_paging"},
    {TraceEnd::outOfProcessorTime, BootOutcome::undecided, "out_of_processor_time"},
    {TraceEnd::outOfMemory, BootOutcome::undecided, "out_of_memory"},
    {TraceEnd::notTraced, BootOutcome::undecided, "not_traced"},
    {TraceEnd::emulatorFailed, BootOutcome::undecided, "emulator_failed"},
};
static_assert(sizeof meanings / sizeof meanings[0] == traceEndCount, "one meaning per end");

constexpr bool inOrder()
{
    for (int k = 0; k < traceEndCount; ++k)
        if ((int)meanings[k].end != k)
            return false;
    return true;
}
static_assert(inOrder(), "the table lists the ends in their order");

const char* limitName(TraceLimit limit)
{
    return limit == TraceLimit::work ? "the work limit" : "the memory limit";
}

const char* protocolName(int32_t protocol)
{
    switch ((KernelProtocol)protocol) {
    case KernelProtocol::linuxRealMode:
        return "the Linux boot protocol";
    case KernelProtocol::linuxProtectedMode:
        return "the Linux boot protocol's 32-bit entry";
    case KernelProtocol::multiboot:
        return "Multiboot";
    case KernelProtocol::multiboot2:
        return "Multiboot 2";
    }
    return "an unknown protocol";
}

void describeFailure(const TraceEndDetail& d, char* text, size_t size)
{
    switch (d.failure) {
    case EmulatorFailure::stoppedUnexpectedly:
        snprintf(text, size, "it stopped at %04X:%04X", d.cs, d.ip);
        return;
    case EmulatorFailure::reachedPastMemory:
        snprintf(text, size, "the code reached past the %u MiB of memory", (unsigned)d.number);
        return;
    case EmulatorFailure::library:
        snprintf(text, size, "%s", uc_strerror((uc_err)d.number));
        return;
    case EmulatorFailure::noPipe:
        snprintf(text, size, "cannot make a pipe: %s", strerror(d.number));
        return;
    case EmulatorFailure::noProcess:
        snprintf(text, size, "cannot start a process: %s", strerror(d.number));
        return;
    case EmulatorFailure::outOfProcessorTime:
        snprintf(text, size, "it ran out of processor time");
        return;
    case EmulatorFailure::killedBySignal:
        snprintf(text, size, "it was killed by signal %d (%s)", d.number, strsignal(d.number));
        return;
    case EmulatorFailure::missedDeadline:
        snprintf(text, size, "it did not end within %d ms", d.number);
        return;
    case EmulatorFailure::endedEarly:
        snprintf(text, size, "it ended with status %d before giving its result", d.number);
        return;
    case EmulatorFailure::noDiskCopy:
        snprintf(text, size, "cannot open the disk again to read it: %s", strerror(d.number));
        return;
    case EmulatorFailure::diskCopyDiffers:
        snprintf(text, size, "the disk opened again to read it is another file");
        return;
    case EmulatorFailure::noSandbox:
        snprintf(text, size, "it could not make its sandbox: %s", strerror(d.number));
        return;
    case EmulatorFailure::refusedSystemCall:
        snprintf(text, size, "it made a system call that its sandbox refuses");
        return;
    case EmulatorFailure::badReport:
        snprintf(text, size, "its report does not hold together");
        return;
    case EmulatorFailure::tooManyTimeStampReads:
        snprintf(text, size, "the code reads the time-stamp counter in more than %d places", d.number);
        return;
    }
    snprintf(text, size, "it gave an unknown failure");
}

}  // namespace

BootOutcome outcomeOf(TraceEnd end)
{
    const int index = (int)end;
    return index >= 0 && index < traceEndCount ? meanings[index].outcome : BootOutcome::undecided;
}

const char* traceEndName(TraceEnd end)
{
    const int index = (int)end;
    return index >= 0 && index < traceEndCount ? meanings[index].name : "emulator_failed";
}

void settleTrace(BootTrace& trace, TraceEnd end, const TraceEndDetail& detail)
{
    trace.end = (int)end < traceEndCount ? end : TraceEnd::emulatorFailed;
    trace.detail = detail;
    trace.outcome = outcomeOf(trace.end);
    trace.firmwareTriesNext = trace.end == TraceEnd::gaveUpToFirmware || trace.end == TraceEnd::noBootSignature;
    if (trace.outcome != BootOutcome::boots) {
        trace.partition = 0;
        trace.guidPartition = false;
    }
    describeTraceEnd(trace, trace.how, sizeof trace.how);
}

void describeTraceEnd(const BootTrace& trace, char* text, size_t size)
{
    if (size == 0)
        return;
    const TraceEndDetail& d = trace.detail;
    switch (trace.end) {
    case TraceEnd::startedPartition:
        snprintf(text, size, "the code started %spartition %d", trace.guidPartition ? "GUID " : "", trace.partition);
        return;
    case TraceEnd::ranPartitionCode:
        snprintf(text, size, "the code ran code it read from %spartition %d (sector %llu)",
                 trace.guidPartition ? "GUID " : "", trace.partition, (unsigned long long)trace.codeSector);
        return;
    case TraceEnd::startedKernel:
        snprintf(text, size, "the code started a kernel read from sector %llu, by %s",
                 (unsigned long long)trace.codeSector, protocolName(d.number));
        return;
    case TraceEnd::noBootSignature:
        snprintf(text, size, "the firmware does not start it: bytes 510 and 511 are not 55h AAh");
        return;
    case TraceEnd::gaveUpToFirmware:
        snprintf(text, size, "the code gave up to the firmware (int %02Xh)", d.vector);
        return;
    case TraceEnd::waitsForKey:
        snprintf(text, size, "waits for a key");
        return;
    case TraceEnd::halted:
        snprintf(text, size, "halted");
        return;
    case TraceEnd::faulted:
        snprintf(text, size, "the processor faulted (exception %u at %04X:%04X)", d.vector, d.cs, (unsigned)d.ip);
        return;
    case TraceEnd::invalidInstruction:
        snprintf(text, size, "the processor met an invalid instruction at %04X:%04X", d.cs, (unsigned)d.ip);
        return;
    case TraceEnd::idle:
        if (d.atLimit)
            snprintf(text, size,
                     "ran on for %llu instructions without reading the disk or writing to the screen, until %s",
                     (unsigned long long)d.instructions, limitName(d.limit));
        else
            snprintf(text, size, "ran on for %llu instructions without reading the disk or writing to the screen",
                     (unsigned long long)d.instructions);
        return;
    case TraceEnd::loop:
        snprintf(text, size, "ran on in a loop that repeats exactly, which nothing can end");
        return;
    case TraceEnd::ranIntoEmptyMemory:
        snprintf(text, size, "ran into memory at %05Xh that nothing filled: no boot code is there", d.address);
        return;
    case TraceEnd::limitWhileWorking:
        if (trace.hasNextStage)
            snprintf(text, size, "%s passed while the next stage from sector %llu was still working",
                     limitName(d.limit), (unsigned long long)trace.nextStageSector);
        else
            snprintf(text, size, "%s passed while the code was still working", limitName(d.limit));
        return;
    case TraceEnd::unservedCall:
        snprintf(text, size, "an unserved BIOS call: int %02Xh AX=%04Xh", d.vector, d.ax);
        return;
    case TraceEnd::interruptInProtectedMode:
        snprintf(text, size, "the code raised interrupt %02Xh in protected mode", d.vector);
        return;
    case TraceEnd::turnedOnPaging:
        snprintf(text, size, "the code turned on paging");
        return;
    case TraceEnd::outOfProcessorTime:
        snprintf(text, size, "the emulation took longer than its processor time limit");
        return;
    case TraceEnd::outOfMemory:
        snprintf(text, size, "the emulator grew past its memory limit");
        return;
    case TraceEnd::notTraced:
        snprintf(text, size, d.number == 0 ? "not traced: the run's work limit was reached"
                                           : "not traced: an earlier trace left the answer undecided");
        return;
    case TraceEnd::emulatorFailed: {
        char failure[200];
        describeFailure(d, failure, sizeof failure);
        snprintf(text, size, "the emulator failed: %s", failure);
        return;
    }
    }
    snprintf(text, size, "the emulator failed: it gave an unknown end");
}

bool endedAtLimit(const BootTrace& trace)
{
    switch (trace.end) {
    case TraceEnd::idle:
    case TraceEnd::limitWhileWorking:
    case TraceEnd::outOfProcessorTime:
    case TraceEnd::outOfMemory:
    case TraceEnd::notTraced:
    case TraceEnd::emulatorFailed:
        return true;
    default:
        return false;
    }
}

const char* outcomeName(BootOutcome outcome)
{
    switch (outcome) {
    case BootOutcome::boots:
        return "boots";
    case BootOutcome::stops:
        return "stops";
    default:
        return "undecided";
    }
}

void nameWhatStarted(const BootTrace& trace, char* text, size_t size)
{
    if (trace.end == TraceEnd::startedKernel)
        snprintf(text, size, "a kernel read from sector %llu", (unsigned long long)trace.codeSector);
    else
        snprintf(text, size, "%spartition %d", trace.guidPartition ? "GUID " : "", trace.partition);
}

namespace {

void describeOutcome(const BootTrace& trace, char* text, size_t size)
{
    if (trace.end == TraceEnd::startedKernel) {
        const int used = trace.hasNextStage
                             ? snprintf(text, size, "boots: its next stage at sector %llu starts ",
                                        (unsigned long long)trace.nextStageSector)
                             : snprintf(text, size, "boots: it starts ");
        if (used >= 0 && (size_t)used < size)
            snprintf(text + used, size - (size_t)used,
                     "a kernel read from sector %llu, by %s, whatever the partition table says",
                     (unsigned long long)trace.codeSector, protocolName(trace.detail.number));
        return;
    }
    if (trace.outcome == BootOutcome::boots) {
        char partition[40];
        nameWhatStarted(trace, partition, sizeof partition);
        // A GUID partition has a type GUID, not a system id.
        char systemId[24] = "";
        if (!trace.guidPartition)
            snprintf(systemId, sizeof systemId, "system id %02Xh, ", trace.partitionSystemId);
        int used = snprintf(text, size, "boots %s (%ssector %llu)", partition, systemId,
                            (unsigned long long)trace.sector);
        if (used < 0 || (size_t)used >= size)
            return;
        if (trace.hasNextStage && trace.end == TraceEnd::ranPartitionCode)
            snprintf(text + used, size - (size_t)used,
                     " through its next stage at sector %llu, which runs code from %s",
                     (unsigned long long)trace.nextStageSector, partition);
        else if (trace.hasNextStage)
            snprintf(text + used, size - (size_t)used, " through its next stage at sector %llu",
                     (unsigned long long)trace.nextStageSector);
        else if (trace.end == TraceEnd::ranPartitionCode)
            snprintf(text + used, size - (size_t)used, ": the code runs code from %s", partition);
        return;
    }
    if (trace.outcome == BootOutcome::undecided) {
        snprintf(text, size, "undecided: %s", trace.how);
        return;
    }
    // The last line of text is what the user reads before the machine moves on.
    const char* screen = trace.screen;
    const char* lastLine = strrchr(screen, '\n');
    lastLine = lastLine ? lastLine + 1 : screen;
    const char* then = trace.firmwareTriesNext ? "the firmware then tries its next boot device" : trace.how;
    if (lastLine[0] != '\0')
        snprintf(text, size, "stops: \"%s\" - %s", lastLine, then);
    else if (trace.firmwareTriesNext)
        snprintf(text, size, "stops: %s - %s", trace.how, then);
    else
        snprintf(text, size, "stops: %s", trace.how);
}

}  // namespace

void describeBootTrace(const BootTrace& trace, char* text, size_t size)
{
    if (size == 0)
        return;
    describeOutcome(trace, text, size);
    const size_t used = strlen(text);
    // The code read by cylinder, head and sector, and a BIOS that reports the
    // geometry the table was written for would have given it other sectors.
    if (trace.geometryDependent && used + 1 < size)
        snprintf(text + used, size - used,
                 " (read by CHS on the BIOS's geometry %u/%u/%u; another BIOS may differ)",
                 trace.geometry[0], trace.geometry[1], trace.geometry[2]);
}
