// The three standard streams: open before anything else is, and read in the
// order things happened when they share one pipe.
#ifndef MBRTOOLS_STANDARD_STREAMS_H
#define MBRTOOLS_STANDARD_STREAMS_H

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no disk or file opened later can take its number and receive the messages
// meant for it. The first call of every program. False when one could not be
// opened: the program must then end at once.
bool openStandardStreams();

// Writes to standard error, after whatever standard output still buffers, so
// that a log of both reads in the order things happened.
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
