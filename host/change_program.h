// The whole run of a Linux writer, mbrinval or mbrvalid: the command line, the
// disk, the shared change flow with the Linux steps, and the end of the run.
#ifndef MBRTOOLS_CHANGE_PROGRAM_H
#define MBRTOOLS_CHANGE_PROGRAM_H

#include "change_steps_host.h"
#include "host_program.h"

// A writer's own warnings once its sector is written, on standard error.
using WrittenWarnings = void (*)(const HostProgram& program, const BootDisk& disk,
                                 const ChangeSteps& steps);

// Returns the exit status.
int runChangeProgram(const HostProgram& program, const Changer& changer,
                     WrittenWarnings warnings, int argc, char** argv);

#endif
