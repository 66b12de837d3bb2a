// The Linux programs' command line, made from each program's declaration.
#ifndef MBRTOOLS_COMMAND_LINE_H
#define MBRTOOLS_COMMAND_LINE_H

#include "host_program.h"

enum class OutputFormat { text, raw, json };

struct HostOptions {
    const char* device = nullptr;      // the DEVICE argument
    const char* backupPath = nullptr;  // --backup
    bool dryRun = false;               // --dry-run
    bool strict = false;               // --strict
    bool uefi = false;                 // --uefi
    bool explain = false;              // --explain
    bool exitStatus = false;           // --exit-status
    OutputFormat format = OutputFormat::text;
};

// Parses the command line. Returns true when the program should go on; else
// *exitStatus is 0 after --help or --version, 2 after a usage error.
bool parseCommandLine(const HostProgram& program, int argc, char** argv, HostOptions* options,
                      int* exitStatus);

#endif
