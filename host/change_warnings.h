// What a Linux writer warns of once its sector is written, as data: said on
// standard error, and listed in the JSON object.
#ifndef MBRTOOLS_CHANGE_WARNINGS_H
#define MBRTOOLS_CHANGE_WARNINGS_H

#include "change_steps_host.h"
#include "writer_program.h"

enum class ChangeWarningKind {
    notPartitionTable,    // sector 0 holds no partition table: said before the program's line
    backupKept,           // the backup FILE existed and held the sector already
    logicalBootFlag,      // mbrinval: a logical partition has a boot flag, which it does not change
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
    // No partition table, the backup, the logical partitions, the kernel's
    // answer, four protective entries, the boot code, two under UEFI.
    ChangeWarning items[11];
    int count = 0;
};

// On a sector that is no partition table, with nothing to change or a
// refusal: that it is none. The backup that was there already, and the
// logical partitions' boot flags. After a write, on a disk that held the new
// sector already, in a dry run, and for mbrinval on a disk with nothing to
// change: the kernel's answer to the re-read, a GUID partition table that
// the change hides, and what the boot code does (under a BIOS, and under
// UEFI) where that is not what the writer is for, unless --strict or --uefi
// refused for it already.
void collectChangeWarnings(const WriterProgram& writer, const ChangeResult& result,
                           const WriteOptions& options, const WriteRecord& record,
                           const BootDisk& disk, ChangeWarnings& warnings);

// Each on standard error: "PROGRAM: warning: DISK: text", or without
// "warning:" for what is news rather than a danger (the kernel's answer, a
// trace that cannot tell). beforeLine: only the notes said before the
// program's line on standard output (a sector that is no partition table);
// else all the others.
void printChangeWarnings(const HostProgram& program, const BootDisk& disk,
                         const ChangeWarnings& warnings, bool beforeLine);

// The kind as one word for JSON: "guid_table_hidden", "still_starts", ...
const char* changeWarningName(ChangeWarningKind kind);

#endif
