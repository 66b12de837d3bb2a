// The watchdog: instructions and work counted a block at a time, the emulated
// clock, and the rules that end code which hangs, loops or runs past a limit.
#include "verdict/watchdog.h"

#include <string.h>
#include <time.h>

#include "le.h"

namespace {

enum : uint32_t { tickCountBytes = 0x46C };
constexpr uint64_t instructionsPerCheck = 1024;
// The process's clock is a system call, not a read of memory: a look every
// 64 checks keeps it to a small share of the trace.
constexpr uint64_t checksPerTimeLook = 64;

long processorMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Watchdog::Watchdog(Processor& cpu, TraceEnding& ending, const TraceLimits& limits)
    : cpu_(cpu), ending_(ending), limits_(limits)
{
}

void Watchdog::start()
{
    startMilliseconds_ = processorMilliseconds();
    nextCheck_ = instructionsPerCheck;
    writeBiosTicks();
}

void Watchdog::countBiosCall(const BiosCallWork& call)
{
    work_ += workOfBiosCall(call);
    clock_.wait(biosCallNanoseconds + sectorNanoseconds * call.sectors + characterNanoseconds * call.characters);
    writeBiosTicks();
}

// The BIOS keeps its tick count at 0040:006C, which code reads directly.
void Watchdog::writeBiosTicks()
{
    const uint64_t ticks = clock_.ticks();
    if (ticks == biosTicks_)
        return;
    biosTicks_ = ticks;
    uint8_t tickBytes[4];
    putLe32(tickBytes, (uint32_t)ticks);
    cpu_.write(tickCountBytes, tickBytes, sizeof tickBytes);
}

void Watchdog::noteActivity()
{
    lastActivity_ = instructions_;
    lastActivityTicks_ = clock_.ticks();
    haltsSinceActivity_ = 0;
    waitsSinceActivity_ = 0;
    pollsWithoutClock_ = 0;
    sameStates_ = 0;  // a loop that writes to the screen is not one that does nothing
}

void Watchdog::noteScreenWrite()
{
    wroteToScreen_ = true;
    noteActivity();
}

void Watchdog::noteSectorRead(uint64_t lba)
{
    if (lba != 0)
        readPastBootSector_ = true;
}

void Watchdog::noteKeyPoll()
{
    // Each poll finds no key; a user who presses none lets a tick pass, so that
    // a time-out counted in polls or in ticks runs out.
    clock_.waitForNextTick();
    writeBiosTicks();
    if (++pollsWithoutClock_ >= limits_.pollsWithoutClock ||
        clock_.ticks() - lastActivityTicks_ >= limits_.keyWaitTicks)
        ending_.end(TraceEnd::waitsForKey);
}

void Watchdog::noteHalt()
{
    if (++haltsSinceActivity_ >= limits_.haltsThatHang) {
        ending_.end(TraceEnd::halted);
        return;
    }
    clock_.waitForNextTick();
    writeBiosTicks();
}

void Watchdog::endAtLimit(TraceLimit limit)
{
    // With nothing read past sector 0, nothing shown and no next stage run,
    // code that reaches a limit can only run on for ever.
    TraceEndDetail detail = TraceEndDetail();
    if (!isWorking()) {
        detail.instructions = instructions_;
        detail.limit = limit;
        detail.atLimit = 1;
        ending_.end(TraceEnd::idle, detail);
        return;
    }
    detail.limit = limit;
    ending_.end(TraceEnd::limitWhileWorking, detail);
}

bool Watchdog::stateRepeats()
{
    uint64_t state[stateRegisterCount];
    cpu_.readState(state);
    const bool same = memcmp(state, state_, sizeof state) == 0;
    memcpy(state_, state, sizeof state);
    sameStates_ = same ? sameStates_ + 1 : 0;
    return sameStates_ >= limits_.repeatsBeforeWaiting;
}

void Watchdog::check()
{
    nextCheck_ = (instructions_ / instructionsPerCheck + 1) * instructionsPerCheck;
    ++checks_;
    if (ending_.ended())
        return;
    writeBiosTicks();
    if (stateRepeats()) {
        // Only time can change what the code does next: let it pass.
        sameStates_ = 0;
        if (++waitsSinceActivity_ >= limits_.hangTicks) {
            ending_.end(TraceEnd::loop);
            return;
        }
        clock_.waitForNextTick();
        writeBiosTicks();
    }
    if (instructions_ - lastActivity_ >= limits_.idleInstructions) {
        TraceEndDetail detail = TraceEndDetail();
        detail.instructions = instructions_ - lastActivity_;
        ending_.end(TraceEnd::idle, detail);
    } else if (work_ >= limits_.work) {
        endAtLimit(TraceLimit::work);
    } else if (checks_ % checksPerTimeLook == 0) {
        // Safety nets, which no disk's outcome may depend on: the host's
        // processor time, and the process's memory (the emulator's own).
        if (processorMilliseconds() - startMilliseconds_ >= (long)limits_.processorMilliseconds)
            ending_.end(TraceEnd::outOfProcessorTime);
        else if (memory_.passed())
            ending_.end(TraceEnd::outOfMemory);
    }
}
