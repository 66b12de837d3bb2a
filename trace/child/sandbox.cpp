// enterSandbox: what the emulator's process gives up before boot code runs,
// so that a fault in the emulator that hostile code reaches finds nothing to use.
#include "child/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

// The filter checks that a call comes in the build's own convention: another
// one (32-bit calls on a 64-bit kernel) numbers its calls differently. On a
// system not named here the filter refuses every call, and traces say so.
#if defined(__x86_64__)
constexpr uint32_t ownArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ownArchitecture = AUDIT_ARCH_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint32_t ownArchitecture = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr uint32_t ownArchitecture = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
constexpr uint32_t ownArchitecture = AUDIT_ARCH_S390X;
#elif defined(__i386__)
constexpr uint32_t ownArchitecture = AUDIT_ARCH_I386;
#else
constexpr uint32_t ownArchitecture = 0;
#endif

// Where the low 32 bits of a call's argument lie in seccomp_data: descriptors
// and ioctl numbers are 32-bit in the kernel, which ignores the rest.
constexpr uint32_t argumentLow(int index)
{
    return (uint32_t)(offsetof(seccomp_data, args) + 8 * index +
                      (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4));
}

class Filter {
public:
    Filter()
    {
        load((uint32_t)offsetof(seccomp_data, arch));
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ownArchitecture, 1, 0));
        refuse();
        load((uint32_t)offsetof(seccomp_data, nr));
    }
    void allow(long call)
    {
        jumpUnless((uint32_t)call, 1);
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    // The call, only with this argument; with any other it is refused.
    void allowWith(long call, int index, uint32_t value)
    {
        jumpUnless((uint32_t)call, 4);
        load(argumentLow(index));
        jumpUnless(value, 1);
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        refuse();
    }
    // The call fails with this error when the argument is value, as a call
    // the system turned down; with any other it is refused.
    void failWith(long call, int index, uint32_t value, int error)
    {
        jumpUnless((uint32_t)call, 4);
        load(argumentLow(index));
        jumpUnless(value, 1);
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((uint32_t)error & SECCOMP_RET_DATA)));
        refuse();
    }
    // The call, only when these bits are set in the argument.
    void allowWithBits(long call, int index, uint32_t bits)
    {
        jumpUnless((uint32_t)call, 4);
        load(argumentLow(index));
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
        code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        refuse();
    }
    bool install()
    {
        refuse();
        const sock_fprog program = {(unsigned short)code_.size(), code_.data()};
        return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
    }

private:
    void load(uint32_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    // Skips the next `skip` instructions unless the accumulator equals value.
    void jumpUnless(uint32_t value, uint8_t skip)
    {
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip));
    }
    // The process ends with SIGSYS: a library that went on after a refused
    // call would run in a state nobody tested.
    void refuse() { code_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS)); }
    std::vector<sock_filter> code_;
};

bool installFilter(const SandboxPlan& plan)
{
    Filter filter;
    // What Unicorn, the C++ library and the trace use once the emulated PC
    // runs (strace of traces that read, write the screen, rewrite their own
    // code and switch to protected mode): memory for the emulated PC and its
    // translated code, the processor-time clock, and the end.
    filter.allow(__NR_brk);
    filter.allowWithBits(__NR_mmap, 3, MAP_ANONYMOUS);
    filter.allow(__NR_munmap);
    filter.allow(__NR_mprotect);
    filter.allow(__NR_madvise);
    filter.allow(__NR_mremap);
    filter.allow(__NR_futex);
    filter.allow(__NR_clock_gettime);
    filter.allow(__NR_getrusage);
    filter.allow(__NR_rt_sigreturn);
    // The sanitizers' runtime, in the tests' and the fuzzer's builds, sets a
    // stack for its signal handlers; that harms nothing.
    filter.allow(__NR_sigaltstack);
    filter.allow(__NR_exit);
    filter.allow(__NR_exit_group);
    // Unicorn 2.1 seeds the generator behind RDRAND from /dev/urandom the
    // first time code runs it, and takes the time of day when that open
    // fails, with its process's numbers. Opening any file to read fails so;
    // to write, it is refused.
    filter.failWith(__NR_openat, 2, O_RDONLY, EACCES);
    filter.allow(__NR_getpid);
    filter.allow(__NR_getppid);
    filter.allowWith(__NR_write, 0, (uint32_t)plan.resultFd);
    if (plan.diskFd >= 0)
        filter.allowWith(__NR_pread64, 0, (uint32_t)plan.diskFd);
    return filter.install();
}

bool limit(int resource, rlim_t value)
{
    const rlimit both = {value, value};
    return setrlimit(resource, &both) == 0;
}

rlim_t currentAddressSpace()
{
    unsigned long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "re");
    if (statm) {
        if (fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    return (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
}

// One more than the highest descriptor the process keeps.
rlim_t descriptorsAbove(const SandboxPlan& plan)
{
    int highest = plan.resultFd > plan.diskFd ? plan.resultFd : plan.diskFd;
    return (rlim_t)(highest > 2 ? highest : 2) + 1;
}

bool setLimits(const SandboxPlan& plan)
{
    const rlimit cpu = {plan.cpuSeconds, plan.cpuSeconds + 1};  // SIGXCPU first, then SIGKILL
    const rlim_t space = currentAddressSpace();
    // No new descriptor and no new process; a file written would stop at 0
    // bytes; no core dump of a crash that hostile code caused.
    return space != 0 && setrlimit(RLIMIT_CPU, &cpu) == 0 &&
           limit(RLIMIT_AS, space + plan.addressSpaceAllowance) && limit(RLIMIT_CORE, 0) &&
           limit(RLIMIT_FSIZE, 0) && limit(RLIMIT_NOFILE, descriptorsAbove(plan)) && limit(RLIMIT_NPROC, 0);
}

bool readCapabilities(__user_cap_data_struct data[2])
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

// Root's capabilities, all three sets, the bounding set that later programs
// would inherit, and the ambient set. A process without CAP_SETPCAP cannot
// shrink its bounding set, and without exec (which the filter refuses) it
// never uses it.
bool dropCapabilities()
{
    __user_cap_data_struct data[2] = {};
    if (!readCapabilities(data))
        return false;
    if (data[0].effective & (1u << CAP_SETPCAP)) {
        for (unsigned long capability = 0; capability < 64; ++capability) {
            if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                if (errno == EINVAL)
                    break;  // past the kernel's last capability
                return false;
            }
        }
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    const __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0 || !readCapabilities(data))
        return false;
    for (const __user_cap_data_struct& set : data) {
        if (set.effective || set.permitted || set.inheritable) {
            errno = EPERM;
            return false;
        }
    }
    return true;
}

bool fail(SandboxFailure* failure, const char* step)
{
    failure->step = step;
    failure->error = errno;
    return false;
}

}  // namespace

bool enterSandbox(const SandboxPlan& plan, SandboxFailure* failure)
{
    if (!setLimits(plan))
        return fail(failure, "set its limits");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return fail(failure, "give up new privileges");
    if (!dropCapabilities())
        return fail(failure, "drop its capabilities");
    if (!installFilter(plan))
        return fail(failure, "install its system call filter");
    return true;
}
