// Loop devices and held locks for the tests that need a real block device or
// another program holding the disk's lock.
#ifndef MBRTOOLS_TESTS_DEVICES_H
#define MBRTOOLS_TESTS_DEVICES_H

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

// Another program holding a record lock on path: a POSIX lock (fcntl
// F_SETLK, as lockf takes) or an open file description lock (F_OFD_SETLK, as
// QEMU takes on its images), shared, on a few bytes, as QEMU's are. The
// holder, a child named lockHolderName, tells when it holds the lock, and dies
// with the test.
enum class RecordLock { posix, openFileDescription };

inline const char* const lockHolderName = "lock-holder";

class HeldRecordLock {
public:
    HeldRecordLock(const std::string& path, RecordLock kind)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            prctl(PR_SET_NAME, lockHolderName);
            close(ready[0]);
            int fd = open(path.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 100;
            lock.l_len = 2;
            if (fd < 0 || fcntl(fd, kind == RecordLock::posix ? F_SETLK : F_OFD_SETLK, &lock) != 0)
                _exit(1);
            if (write(ready[1], "1", 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held;
        held_ = pid_ > 0 && read(ready[0], &held, 1) == 1;
        close(ready[0]);
    }
    ~HeldRecordLock()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HeldRecordLock(const HeldRecordLock&) = delete;
    HeldRecordLock& operator=(const HeldRecordLock&) = delete;
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

inline const std::string qemuPath = "/usr/bin/qemu-system-x86_64";

// Whether another program holds a lock on path that a write lock would meet.
inline bool recordLockHeld(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0)
        close(fd);
    return held;
}

// A virtual machine running on an image: QEMU, under TCG, with no display
// and no network, stopped before its first instruction (-S), which holds the
// image's locks as a running one does. It is there once it holds them (or
// has ended); it dies with the test, and is killed at the end.
class QemuOnImage {
public:
    explicit QemuOnImage(const std::string& image)
    {
        const std::string drive = "file=" + image + ",format=raw,if=ide";
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl(qemuPath.c_str(), "qemu-system-x86_64", "-machine", "accel=tcg", "-display", "none", "-nic",
                  "none", "-nodefaults", "-S", "-drive", drive.c_str(), (char*)nullptr);
            _exit(127);
        }
        // Until the locks are taken, or QEMU has ended: an event, bounded only
        // against a QEMU that hangs before it.
        for (int tries = 0; tries < 6000 && pid_ > 0; ++tries) {
            if (recordLockHeld(image)) {
                holding_ = true;
                return;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~QemuOnImage()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    QemuOnImage(const QemuOnImage&) = delete;
    QemuOnImage& operator=(const QemuOnImage&) = delete;
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

#endif
