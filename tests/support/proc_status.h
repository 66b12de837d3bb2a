// What /proc tells of another process: a field of its status, its child, and
// whether it has ended.
#ifndef MBRTOOLS_TESTS_PROC_STATUS_H
#define MBRTOOLS_TESTS_PROC_STATUS_H

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The value of a line "Name:\tvalue" of /proc/PID/status; empty when there is
// no such process (or it has been waited for).
inline std::string statusField(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
    return "";
}

// Ended: gone, or a zombie, which holds no descriptor and no lock.
inline bool hasEnded(pid_t pid)
{
    const std::string state = statusField(pid, "State");
    return state.empty() || state[0] == 'Z';
}

// The first child of a single-threaded process, once it has one; with
// `sandboxed`, once that child runs in its sandbox (its system call filter is
// the last thing it sets up). 0 if none came within five seconds.
inline pid_t childOf(pid_t parent, bool sandboxed)
{
    const std::string children =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream list(children);
        pid_t found = 0;
        if (list >> found && (!sandboxed || statusField(found, "Seccomp") == "2"))
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Waits up to five seconds for the process to end.
inline bool endsSoon(pid_t pid)
{
    for (int tries = 0; tries < 500 && !hasEnded(pid); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return hasEnded(pid);
}

#endif
