// Runs a disk's boot code on an emulated PC, without writing anything, and
// says what it would start: a partition, nothing, or that it cannot tell.
#ifndef MBRTOOLS_BOOT_TRACE_H
#define MBRTOOLS_BOOT_TRACE_H

#include <stddef.h>
#include <stdint.h>

enum class BootOutcome { boots, stops, undecided };

struct BootTrace {
    BootOutcome outcome;
    int partition;               // when it boots: the entry, 1..4, or the GUID partition's number; else 0
    bool guidPartition;          // that partition is one of the GUID partition table's
    uint32_t partitionSystemId;  // system id of that partition's entry; 0 for a GUID partition
    uint64_t sector;             // that partition's first sector
    bool hasNextStage;           // the code started a next stage of its own (GRUB's core)
    uint64_t nextStageSector;
    uint64_t instructions;
    uint32_t sectorsWritten;     // writes by the boot code, kept in memory only
    uint64_t firstSectorWritten;
    bool firmwareTriesNext;      // the code gave up to the firmware (int 18h, 19h)
    unsigned geometry[3];        // cylinders, heads, sectors a track: the BIOS's CHS calls' geometry
    bool geometryDependent;      // the code read by CHS sectors that the geometry the table's CHS
                                 // fields imply would place elsewhere
    char how[256];               // why the trace ended, e.g. "waits for a key"
    char screen[25 * (80 * 3 + 1)];  // the text on the emulated screen at the end, UTF-8
};

// Runs `sector0` (the boot sector as it is on disk, or as a writer is about to
// write it) as a PC BIOS would start it; every other sector is read (pread
// only, never written) through a read-only descriptor opened again from
// diskFd, without its lock. Runs in a sandboxed child process with limits on
// processor time and memory (runTraceChild); a crash, a hang, a limit or a
// refused system call gives `undecided` with how = "the emulator failed: ...".
// Never writes the disk.
BootTrace traceBootCode(int diskFd, const uint8_t sector0[512]);

// Traces count sectors, each as traceBootCode would, one after the other in
// one child process, which saves starting a child per trace; traces[i] is
// sectors[i]'s. Each trace keeps its own processor time and deadline; a child
// that fails fails the traces it had not finished. Never writes the disk.
void traceBootCodes(int diskFd, const uint8_t (*sectors)[512], size_t count, BootTrace* traces);

// The wall-clock time after which traceBootCode gives up on its child.
enum { traceDeadlineMilliseconds = 60000 };

// The partition the code started, as messages name it: "partition 2" or
// "GUID partition 1".
void nameStartedPartition(const BootTrace& trace, char* text, size_t size);

// One line of text as mbrtrace prints it after "DISK: ", e.g.
// `boots partition 1 (system id 06h, sector 63)`, `boots GUID partition 1 (sector 2048)` or
// `stops: "Missing operating system." - the firmware then tries its next boot device`;
// a trace that depends on the BIOS's geometry says so at the end.
void describeBootTrace(const BootTrace& trace, char* text, size_t size);

// The outcome as one word: "boots", "stops" or "undecided".
const char* outcomeName(BootOutcome outcome);

#endif
