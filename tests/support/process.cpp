// Running programs under test, with pipes or a pseudo-terminal.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

// Starts a program with a merged environment and collects what it prints and how it ends. Both
// ways of running read the output to its end and only then wait for the child, because a child
// blocked on a full pipe or terminal would never exit. With pipes, output and errors can be kept
// apart; a terminal gives one stream.
extern char** environ;

namespace {

// Inherited variables named in changes are dropped first and the non-empty ones added after, so
// LANG="" only removes LANG, while LANG="C" replaces it without leaving two entries.
std::vector<std::string> mergedEnvironment(const Environment& changes)
{
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0)
            result.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            result.push_back(name + "=" + value);
    return result;
}

std::vector<std::string> commandLine(const std::string& path, const Arguments& arguments)
{
    std::vector<std::string> line{path};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

// The pointers refer into strings, which must stay alive and unchanged until the program has
// started. exec finds the end of argv and envp by the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A signal that interrupts the wait only repeats it. A child killed by SIGKILL (9) gives 137, as
// in a shell.
int exitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the two pipes to their ends, whichever fills first; a pipe of -1 is
// no pipe.
void drain(int outFd, int errFd, std::string& out, std::string& err)
{
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    // With readerGone, outFd is -1 and only one pipe counts as open; poll passes over negative
    // descriptors.
    int open = (outFd >= 0) + (errFd >= 0);
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, POLLHUP included: a closed writer may have left data
            // behind, and the end shows only as a read of 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, (size_t)got);
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult runProgram(const std::string& path, const Arguments& arguments,
                         const Environment& environment)
{
    return runProgram(path, arguments, StreamSetup{}, environment);
}

ProcessResult runProgram(const std::string& path, const Arguments& arguments,
                         const StreamSetup& streams, const Environment& environment)
{
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipes' own descriptors out of the child; the copies that dup2 makes at 1
    // and 2 stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Closed before the program starts, so that its every write meets EPIPE.
    if (streams.readerGone) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, streams.onePipe ? outPipe[1] : errPipe[1], 2);
    // Added last, because the actions run in order and a later dup2 would open 1 or 2 again.
    if (streams.closed >= 0)
        posix_spawn_file_actions_addclose(&actions, streams.closed);
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> envp = pointersTo(env);
    std::vector<std::string> line = commandLine(path, arguments);
    std::vector<char*> argv = pointersTo(line);
    pid_t pid;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its writing ends, or drain would never see the pipes end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + path);
    ProcessResult result;
    drain(outPipe[0], errPipe[0], result.output, result.errors);
    result.status = exitStatus(pid);
    return result;
}

ProcessResult runOnTerminal(const std::string& path, const Arguments& arguments,
                            const Environment& environment)
{
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> envp = pointersTo(env);
    std::vector<std::string> line = commandLine(path, arguments);
    std::vector<char*> argv = pointersTo(line);
    struct winsize size = {24, 132, 0, 0};  // wider than the table: the layer must wrap
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        // execve returns only on failure. _exit then skips the exit handlers and the buffered
        // output copied from the parent, and 127 is the shell's status for a command not found.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProcessResult result;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            result.output.append(buffer, (size_t)got);
        else if (got == 0 || errno != EINTR)
            break;  // EIO once the child has closed the terminal
    }
    close(master);
    result.status = exitStatus(pid);
    return result;
}

TempDir::TempDir()
{
    std::string pattern = std::filesystem::temp_directory_path() / "mbrtools-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
