// The fault handler that stands in for the host's time-stamp counter.
#include "time_stamp_counter.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unicorn/unicorn.h>

namespace {

EmulatedClock* source = nullptr;
bool trapped = false;
// The emulator library's code: its reads of the counter are the emulated
// processor's.
uintptr_t emulatorFirst = 0, emulatorEnd = 0;

// The host's time, from the kernel itself: the C library's clock would read
// the counter, and fault again.
uint64_t hostNanoseconds()
{
    timespec now = {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

int findEmulatorCode(dl_phdr_info* object, size_t, void* base)
{
    if (object->dlpi_addr != (ElfW(Addr))base)
        return 0;
    for (int k = 0; k < object->dlpi_phnum; ++k) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[k];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        emulatorFirst = object->dlpi_addr + segment.p_vaddr;
        emulatorEnd = emulatorFirst + segment.p_memsz;
        return 1;
    }
    return 0;
}

#if defined(__x86_64__)
void onFault(int, siginfo_t* info, void* context)
{
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const uintptr_t at = (uintptr_t)registers[REG_RIP];
    const uint8_t* code = reinterpret_cast<const uint8_t*>(at);
    unsigned length = 0;
    if (info->si_code == SI_KERNEL && code[0] == 0x0F && code[1] == 0x31)
        length = 2;  // RDTSC
    else if (info->si_code == SI_KERNEL && code[0] == 0x0F && code[1] == 0x01 && code[2] == 0xF9)
        length = 3;  // RDTSCP
    if (length == 0) {
        // Any other fault is a crash: let it happen as it would have.
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    const bool emulated = source && at >= emulatorFirst && at < emulatorEnd;
    const uint64_t stamp = emulated ? source->readTimeStamp() : hostNanoseconds();
    registers[REG_RAX] = (greg_t)(uint32_t)stamp;
    registers[REG_RDX] = (greg_t)(uint32_t)(stamp >> 32);
    if (length == 3)
        registers[REG_RCX] = 0;  // the processor number
    registers[REG_RIP] = (greg_t)(at + length);
}
#endif

}  // namespace

bool trapTimeStampCounter()
{
#if defined(__x86_64__)
    Dl_info library = {};
    if (!dladdr(reinterpret_cast<void*>(&uc_version), &library) || !library.dli_fbase)
        return false;
    dl_iterate_phdr(findEmulatorCode, library.dli_fbase);
    if (emulatorFirst == 0)
        return false;
    struct sigaction handler = {};
    handler.sa_sigaction = onFault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    if (sigaction(SIGSEGV, &handler, nullptr) != 0 || prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0) != 0)
        return false;
    trapped = true;
    return true;
#else
    return false;
#endif
}

void setTimeStampSource(EmulatedClock* clock) { source = clock; }

bool timeStampCounterTrapped() { return trapped; }
