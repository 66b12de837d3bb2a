// What the Linux programs share around their work: the declaration of a
// program, the choice and opening of the disk, and the end of a run.
#ifndef MBRTOOLS_HOST_PROGRAM_H
#define MBRTOOLS_HOST_PROGRAM_H

#include <stddef.h>

#include "bootio_host.h"

// The options a program may offer besides --help and --version; each one's
// letter, long name and argument are known once, in the command line.
enum class HostOption { raw, json, backup, dryRun, strict, explain, uefi, exitStatus };

struct ProgramOption {
    HostOption option;
    const char* help;  // its text in --help, lines ended by '\n' but the last
};

// A program's options, in the order --help lists them.
struct OptionList {
    const ProgramOption* items;
    size_t count;

    template <size_t length>
    constexpr OptionList(const ProgramOption (&list)[length]) : items(list), count(length)
    {
    }
};

// A program as data: the command line (getopt's letters, the long options and
// --help) and the choice of its disk are made from it.
struct HostProgram {
    const char* name;
    const char* summary;  // what the program does, for --help
    DiskAccess access;    // how it opens and locks the disk
    bool mayChooseFirstFixedDisk;  // when no disk is named; never for a program that writes
    const char* diskNote;          // one more sentence on the disk for --help, or ""
    OptionList options;
};

// Chooses the disk (device, else MBR_DISK, else where the program may, the
// first fixed disk) and opens it. Returns false with *exitStatus 2 when the
// disk cannot be chosen for a usage reason. A disk that cannot be opened is
// not a usage error: the disk stays closed with its reason, and the
// program's read fails.
bool openChosenDisk(const HostProgram& program, const char* device, BootDisk& disk,
                    int* exitStatus);

// Says on standard error that the disk is a partition, when it is: its first
// sector is read all the same, but it is seldom what the user meant.
void notePartition(const HostProgram& program, const BootDisk& disk);

// Closes the disk, says on standard error why a failed run failed (reason, or
// else the disk's own; the disk named quoted where its path needs it), and
// ends through finishOutput. diskChanged: the run wrote a new sector, so that
// a report lost on the way says that the disk changed all the same.
int finishRun(const HostProgram& program, BootDisk& disk, int status,
              const char* reason = nullptr, bool diskChanged = false);

// Says on standard error what is wrong with the command line, and how to get
// help. Returns the exit status of a usage error, 2, through finishOutput.
int usageError(const HostProgram& program, const char* reason);

// Every run ends here, --help and --version too: makes sure that standard
// output reached its reader. Returns status, or 1 when the output was lost.
int finishOutput(const HostProgram& program, int status);

#endif
