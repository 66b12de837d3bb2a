// What a Linux writer says on standard error once its sector is written.
#ifndef MBRTOOLS_CHANGE_WARNINGS_H
#define MBRTOOLS_CHANGE_WARNINGS_H

#include "change_program.h"
#include "change_steps_host.h"

// The kernel's answer to the re-read, and what the written sector's boot code
// does, where that is not what the writer is for.
void warnAfterChange(const WriterProgram& writer, const BootDisk& disk, const WriteRecord& record);

#endif
