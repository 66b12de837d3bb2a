// What the three Linux programs share around their work: the command line, the
// choice and opening of the disk, and the end of a run.
#ifndef MBRTOOLS_HOST_PROGRAM_H
#define MBRTOOLS_HOST_PROGRAM_H

#include "bootio_host.h"

enum class OutputFormat { text, raw, json };

struct HostProgram {
    const char* name;
    const char* summary;  // one line: what the program does
    bool changesDisk;     // mbrinval, mbrvalid: --backup, and the disk must be named
    bool tracesBoot = false;  // mbrtrace: --json only, for the trace's outcome
    bool offersStrict = false;  // mbrinval: --strict
};

struct HostOptions {
    const char* device = nullptr;      // the DEVICE argument
    const char* backupPath = nullptr;  // --backup
    bool dryRun = false;               // --dry-run
    bool strict = false;               // --strict
    bool explain = false;              // --explain
    OutputFormat format = OutputFormat::text;
};

// Parses the command line. Returns true when the program should go on; else
// *exitStatus is 0 after --help or --version, 2 after a usage error.
bool parseCommandLine(const HostProgram& program, int argc, char** argv, HostOptions* options,
                      int* exitStatus);

// Says on standard error what is wrong with the command line, and how to get
// help. Returns the exit status of a usage error, 2, through finishOutput.
int usageError(const HostProgram& program, const char* reason);

// Chooses the disk (DEVICE, else MBR_DISK, else for a lister the first fixed
// disk) and opens it. Returns false with *exitStatus 2 when the disk cannot be
// chosen for a usage reason. A disk that cannot be opened is not a usage error:
// the disk stays closed with its reason, and the program's read fails.
bool openChosenDisk(const HostProgram& program, const HostOptions& options, BootDisk& disk,
                    int* exitStatus);

// Closes the disk, says on standard error why a failed run failed (reason, or
// else the disk's own; the disk named quoted where its path needs it), and
// ends through finishOutput.
int finishRun(const HostProgram& program, BootDisk& disk, int status,
              const char* reason = nullptr);

// Every run ends here, --help and --version too: makes sure that standard
// output reached its reader. Returns status, or 1 when the output was lost.
int finishOutput(const HostProgram& program, int status);

#endif
