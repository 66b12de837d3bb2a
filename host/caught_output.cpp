// Catching standard output: glibc's stdout is a variable the program may set.
#include "caught_output.h"

#include <stdlib.h>

CaughtOutput::~CaughtOutput()
{
    stop();
    free(text_);
}

bool CaughtOutput::start()
{
    memory_ = open_memstream(&text_, &length_);
    if (!memory_)
        return false;
    fflush(stdout);
    saved_ = stdout;
    stdout = memory_;
    return true;
}

void CaughtOutput::stop()
{
    if (!memory_)
        return;
    stdout = saved_;
    fclose(memory_);  // text_ then holds the whole text, ended by a null
    memory_ = nullptr;
}
