// What emulating code costs, in work units of about a nanosecond of the
// emulator's processor time (Unicorn 2.0 on the machine the figures were
// measured on, scripts/benchmark): a trace's budget counts these, so that it
// bounds how long a trace takes while depending only on what the code did.
// On Unicorn 2.0 every store the emulated processor makes passes the
// library's check for changed code, which costs more than a dozen plain
// instructions; translating a block costs as much as running thousands.
#ifndef MBRTOOLS_TRACE_CPU_WORK_COST_H
#define MBRTOOLS_TRACE_CPU_WORK_COST_H

#include <stddef.h>
#include <stdint.h>

constexpr uint64_t workPerBlock = 20;  // the library's call of the trace's hook, and the hook
constexpr uint64_t workPerInstruction = 4;
constexpr uint64_t workPerStore = 220;
constexpr uint64_t workPerTranslation = 10000;
constexpr uint64_t workPerTranslatedInstruction = 1000;
// An instruction with a hook of the trace's own (the time-stamp counter's):
// the library's call of the hook, and its walk over every hook it has.
constexpr uint64_t workPerHookedInstruction = 60;
constexpr uint64_t workPerHookWalked = 4;

inline uint64_t workOfHookedInstruction(size_t hooks) { return workPerHookedInstruction + workPerHookWalked * hooks; }

// A look at the processor's whole state (cpu/processor_state.h).
constexpr uint64_t workPerStateLook = 150;
// The emulator stopped and started again (a halt, an interrupt entered).
constexpr uint64_t workPerRestart = 2000;
// An IN or OUT: the library's call of the port's hook.
constexpr uint64_t workPerPortAccess = 30;
// A block run while the memory is watched (cpu/memory_watch.h), whose loads
// and stores go through the library's slow path and hooks.
constexpr uint64_t workPerWatchedBlock = 200;

inline uint64_t workOfBlock(unsigned instructions, unsigned stores)
{
    return workPerBlock + workPerInstruction * instructions + workPerStore * stores;
}

inline uint64_t workOfTranslation(unsigned instructions)
{
    return workPerTranslation + workPerTranslatedInstruction * instructions;
}

// What a BIOS call did: the sectors it moved (read, written or checked) and
// the characters it put on the screen.
struct BiosCallWork {
    uint32_t sectors;
    uint32_t characters;
};

constexpr uint64_t workPerBiosCall = 2000;
constexpr uint64_t workPerSector = 2000;
constexpr uint64_t workPerCharacter = 20;

inline uint64_t workOfBiosCall(const BiosCallWork& call)
{
    return workPerBiosCall + workPerSector * call.sectors + workPerCharacter * call.characters;
}

// The emulated PC's time a BIOS call takes: a microsecond to be called, a
// sector from a disk's cache, a character written to video memory.
constexpr uint64_t biosCallNanoseconds = 1000;
constexpr uint64_t sectorNanoseconds = 5000;
constexpr uint64_t characterNanoseconds = 100;

#endif
