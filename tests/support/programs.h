// The three programs' own code, linked in-process: each main is compiled under
// another name and runs against the memory disk.
#ifndef MBRTOOLS_TESTS_PROGRAMS_H
#define MBRTOOLS_TESTS_PROGRAMS_H

#include <string>

int mbrlistMain();
int mbrinvalMain();
int mbrvalidMain();

struct ProgramRun {
    std::string output;
    int status;
};

// Runs a program with standard output caught in memory.
ProgramRun runInProcess(int (*program)());

#endif
