// Runs a program's work in-process with its standard output caught.
#include "programs.h"

#include <stdio.h>
#include <stdlib.h>

ProgramRun runInProcess(const ProgramWork& work, BootDisk& disk)
{
    char* caught = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&caught, &length);
    FILE* saved = stdout;
    stdout = memory;
    int status = work(disk);
    fflush(stdout);
    stdout = saved;
    fclose(memory);
    ProgramRun run{std::string(caught, length), status};
    free(caught);
    return run;
}
