// The DOS programs' command line: nothing, or /? for a short usage text.
#ifndef MBRTOOLS_DOS_COMMAND_LINE_H
#define MBRTOOLS_DOS_COMMAND_LINE_H

// Reads the command tail. Returns -1 when there are no parameters and the
// program should do its work; otherwise prints the usage text (for /?) or
// "Invalid parameter - " and the first other parameter, and returns the exit
// status, 0 or 1.
int dosCommandLine(const char* usage);

#endif
