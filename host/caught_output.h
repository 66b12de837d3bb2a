// Standard output caught in memory for a while: the shared change flow prints
// its message there, and a run that answers in JSON keeps standard output for
// the one object, with the message inside it.
#ifndef MBRTOOLS_CAUGHT_OUTPUT_H
#define MBRTOOLS_CAUGHT_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

class CaughtOutput {
public:
    CaughtOutput() = default;
    ~CaughtOutput();
    CaughtOutput(const CaughtOutput&) = delete;
    CaughtOutput& operator=(const CaughtOutput&) = delete;

    // From here on, what is printed on standard output goes into memory.
    // False (errno set) when no memory stream could be opened.
    bool start();

    // Standard output is the real one again; text() holds what was caught.
    void stop();

    // What was printed between start and stop, "" before.
    const char* text() const { return text_ ? text_ : ""; }

private:
    FILE* saved_ = nullptr;
    FILE* memory_ = nullptr;
    char* text_ = nullptr;
    size_t length_ = 0;
};

#endif
