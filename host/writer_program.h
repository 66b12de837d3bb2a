// What makes a Linux writer, mbrinval or mbrvalid, of the one change flow:
// its program, its rule, and what its change is for. Below the run and its
// reports, which all take it.
#ifndef MBRTOOLS_WRITER_PROGRAM_H
#define MBRTOOLS_WRITER_PROGRAM_H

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

#endif
