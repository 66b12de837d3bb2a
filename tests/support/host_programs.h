// The built Linux programs, and running them on a disk named on the command
// line.
#ifndef MBRTOOLS_TESTS_HOST_PROGRAMS_H
#define MBRTOOLS_TESTS_HOST_PROGRAMS_H

#include <string>

#include "process.h"

inline const std::string mbrlist = MBRLIST_PATH;
inline const std::string mbrinval = MBRINVAL_PATH;
inline const std::string mbrvalid = MBRVALID_PATH;
inline const std::string mbrtrace = MBRTRACE_PATH;
inline const std::string sampleImage = std::string(MBR_SOURCE_DIR) + "/sample/disk.img";

// The name a program gives itself in its messages.
inline std::string nameOf(const std::string& program)
{
    return program.substr(program.rfind('/') + 1);
}

// Runs the program on disk, with the rest of the arguments before it.
inline ProcessResult runOn(const std::string& program, const std::string& disk,
                           Arguments arguments = {}, const Environment& environment = {})
{
    arguments.push_back(disk);
    return runProgram(program, arguments, environment);
}

#endif
