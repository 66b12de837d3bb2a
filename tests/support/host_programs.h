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

// Standard error without the writers' lines on what the disk's boot code does
// after the change: the tests' sectors hold no real boot code, and what the
// trace says of it is tested on its own.
inline std::string withoutBootCodeWarnings(const std::string& errors)
{
    std::string kept;
    for (size_t start = 0; start < errors.size();) {
        size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        std::string line = errors.substr(start, end - start);
        if (line.find(": its boot code still starts") == std::string::npos)
            kept += line;
        start = end;
    }
    return kept;
}

#endif
