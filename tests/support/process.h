// Runs the built programs as a user would, with their own environment.
#ifndef MBRTOOLS_TESTS_PROCESS_H
#define MBRTOOLS_TESTS_PROCESS_H

#include <map>
#include <string>
#include <vector>

struct ProcessResult {
    std::string output;  // standard output (with a terminal: all the terminal got)
    std::string errors;  // standard error (empty with a terminal)
    int status;          // exit status, or 128 + signal
};

// Variables given an empty value are removed from the environment.
using Environment = std::map<std::string, std::string>;

using Arguments = std::vector<std::string>;

ProcessResult runProgram(const std::string& path, const Arguments& arguments,
                         const Environment& environment = {});

// How the program's standard streams are set up, where the tests need other
// than a pipe each for standard output and standard error.
struct StreamSetup {
    int closed = -1;        // 0, 1 or 2: the program starts with that descriptor closed
    bool onePipe = false;   // standard error goes to standard output's pipe (output)
    bool readerGone = false;  // standard output is a pipe whose reading end is closed
};

ProcessResult runProgram(const std::string& path, const Arguments& arguments,
                         const StreamSetup& streams, const Environment& environment = {});

// Runs with standard output on a pseudo-terminal.
ProcessResult runOnTerminal(const std::string& path, const Arguments& arguments,
                            const Environment& environment = {});

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

#endif
