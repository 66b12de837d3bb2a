// What a Linux writer warns of once its sector is written, as data: said on
// standard error, and listed in the JSON object.
#ifndef MBRTOOLS_CHANGE_WARNINGS_H
#define MBRTOOLS_CHANGE_WARNINGS_H

#include "change_steps_host.h"
#include "writer_program.h"

enum class ChangeWarningKind {
    kernelKeepsOldTable,  // a partition is in use: the kernel could not re-read the table
    kernelRereadFailed,   // the kernel refused to re-read it for another reason
    guidTableHidden,      // the swap hides a GUID partition table behind its protective entry
    stillStarts,          // mbrinval: the boot code still starts a partition
    cannotTell,           // the trace cannot tell what the boot code starts
    startsNothing,        // mbrvalid: the boot code still starts no partition
    uefiGuidTableHidden,  // mbrinval: UEFI firmware sees no GUID partition table after the change
    uefiStillStarts,      // mbrinval: a PC that boots by UEFI still starts the disk
    uefiCannotTell,       // mbrinval: whether it does cannot be told
    uefiStartedThisMachine,  // this machine was started by UEFI from the disk
};

struct ChangeWarning {
    ChangeWarningKind kind;
    char text[sizeof(UefiWarning::text)];  // after "DISK: "; may quote the screen or name a loader
};

struct ChangeWarnings {
    ChangeWarning items[8];  // the kernel's answer, four protective entries, the boot code, two under UEFI
    int count = 0;
};

// After a write, or on a disk that held the new sector already: the kernel's
// answer to the re-read, a GUID partition table that the change hides, and
// what the boot code does where that is not what the writer is for. In a dry
// run: the GUID partition table that the change would hide.
void collectChangeWarnings(const WriterProgram& writer, const ChangeResult& result,
                           const WriteOptions& options, const WriteRecord& record,
                           ChangeWarnings& warnings);

// Each on standard error: "PROGRAM: warning: DISK: text", or without
// "warning:" for what is news rather than a danger (the kernel's answer, a
// trace that cannot tell).
void printChangeWarnings(const HostProgram& program, const BootDisk& disk,
                         const ChangeWarnings& warnings);

// The kind as one word for JSON: "guid_table_hidden", "still_starts", ...
const char* changeWarningName(ChangeWarningKind kind);

#endif
