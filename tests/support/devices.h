// Loop devices and held locks for the tests that need a real block device or
// another program holding the disk's lock.
#ifndef MBRTOOLS_TESTS_DEVICES_H
#define MBRTOOLS_TESTS_DEVICES_H

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

// A loop device over an image, set up for the test and detached afterwards.
class LoopDevice {
public:
    LoopDevice(const std::string& image, bool readOnly)
    {
        std::string command = std::string("losetup -f --show ") + (readOnly ? "-r " : "") +
                              image + " 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[256] = "";
            if (fgets(line, sizeof line, pipe))
                device_ = std::string(line).substr(0, std::string(line).find('\n'));
            pclose(pipe);
        }
    }
    ~LoopDevice()
    {
        if (!device_.empty()) {
            system(("partx -d " + device_ + " 2>/dev/null").c_str());
            system(("losetup -d " + device_).c_str());
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& device() const { return device_; }

private:
    std::string device_;
};

// Another program, flock(1), holding the exclusive lock of path for a while.
class HeldLock {
public:
    HeldLock(const std::string& path, int seconds)
    {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execlp("flock", "flock", "--exclusive", path.c_str(), "sleep",
                   std::to_string(seconds).c_str(), (char*)nullptr);
            _exit(127);
        }
        // Until the lock is taken, a shared lock of our own can be had.
        for (int tries = 0; tries < 200; ++tries) {
            if (system(("flock --nonblock --shared " + path + " true").c_str()) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~HeldLock()
    {
        kill(-pid_, SIGKILL);  // flock and the command it runs
        waitpid(pid_, nullptr, 0);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    pid_t pid() const { return pid_; }  // flock's, which holds the lock

private:
    pid_t pid_;
};

#endif
