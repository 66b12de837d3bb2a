// The whole run of a Linux writer, mbrinval or mbrvalid: the command line, the
// disk, the shared change flow with the Linux steps, and the end of the run.
#ifndef MBRTOOLS_CHANGE_PROGRAM_H
#define MBRTOOLS_CHANGE_PROGRAM_H

#include "change_flow.h"
#include "host_program.h"

// What a writer's change is for, which decides what its boot code, traced on
// the new sector, is worth a warning for.
enum class WriterAim {
    startNothing,   // mbrinval: the disk should no longer boot
    startAgain,     // mbrvalid: the disk should boot again
};

struct WriterProgram {
    HostProgram program;
    const Changer& changer;
    // Why the changer refused, for the line on standard error: takes the
    // entry's number and its system id. nullptr for a writer that never refuses.
    const char* refusalReasonFormat;
    WriterAim aim;
};

// The help of the options both writers offer.
extern const char backupOptionHelp[];
extern const char dryRunOptionHelp[];
extern const char jsonOptionHelp[];

// Returns the exit status.
int runChangeProgram(const WriterProgram& writer, int argc, char** argv);

#endif
