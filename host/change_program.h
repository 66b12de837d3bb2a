// The whole run of a Linux writer, mbrinval or mbrvalid: the command line, the
// disk, the shared change flow with the Linux steps, and the end of the run.
#ifndef MBRTOOLS_CHANGE_PROGRAM_H
#define MBRTOOLS_CHANGE_PROGRAM_H

#include "writer_program.h"

// The help of the options both writers offer.
extern const char backupOptionHelp[];
extern const char dryRunOptionHelp[];
extern const char jsonOptionHelp[];

// Returns the exit status.
int runChangeProgram(const WriterProgram& writer, int argc, char** argv);

#endif
