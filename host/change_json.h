// A Linux writer's run as one JSON object on standard output, for scripts:
// the disk, each entry before and after, whether the sector changed and was
// written, the backup, the traces, the warnings and the exit status. Every
// run that got as far as naming its disk reports one, a failed one too.
#ifndef MBRTOOLS_CHANGE_JSON_H
#define MBRTOOLS_CHANGE_JSON_H

#include "change_steps_host.h"
#include "change_warnings.h"
#include "writer_program.h"

struct ChangeReport {
    const WriterProgram& writer;
    const BootDisk& disk;
    const ChangeResult& result;
    const WriteOptions& options;
    const WriteRecord& record;
    const ChangeWarnings& warnings;
    const char* message;  // the DOS program's line, as the flow printed it; "" for none
    const char* reason;   // the reason said on standard error, "" for none
    int status;           // the exit status the run ends with
};

void printChangeJson(const ChangeReport& report);

#endif
