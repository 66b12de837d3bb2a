// The watchdog: instructions counted a block at a time, the emulated clock,
// and the rules that end code which hangs, loops or runs past a limit.
#include "watchdog.h"

#include <string.h>
#include <time.h>

#include "le.h"

namespace {

enum : uint32_t { tickCountBytes = 0x46C };
constexpr uint64_t instructionsPerCheck = 1024;

// Processor time, not wall time: a busy machine slows the trace down but does
// not change what it decides.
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
    nextTick_ = instructionsPerCheck;
}

void Watchdog::refreshTicks()
{
    ticks_ = (uint64_t)((int64_t)(instructions_ / limits_.instructionsPerTick + extraTicks_) + tickOffset_);
}

void Watchdog::setTicks(uint64_t ticks)
{
    tickOffset_ = (int64_t)ticks - (int64_t)(instructions_ / limits_.instructionsPerTick + extraTicks_);
    refreshTicks();
}

void Watchdog::noteActivity()
{
    lastActivity_ = instructions_;
    lastActivityTicks_ = ticks();
    haltsSinceActivity_ = 0;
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
    advanceTicks(1);
    if (++pollsWithoutClock_ >= limits_.pollsWithoutClock ||
        ticks() - lastActivityTicks_ >= limits_.keyWaitTicks)
        ending_.end(TraceEnd::waitsForKey);
}

void Watchdog::noteHalt()
{
    if (++haltsSinceActivity_ >= limits_.haltsThatHang)
        ending_.end(TraceEnd::halted);
    else
        advanceTicks(1);
}

void Watchdog::endAtLimit(TraceLimit limit)
{
    // Code that runs from memory it keeps rewriting is slow to emulate and may
    // reach a limit before the idle rule; with nothing read past sector 0 and
    // nothing shown, it can only run on for ever.
    TraceEndDetail detail = TraceEndDetail();
    if (!isWorking()) {
        detail.instructions = instructions_;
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
    return sameStates_ >= limits_.repeatedStates;
}

void Watchdog::everyTick()
{
    nextTick_ = (instructions_ / instructionsPerCheck + 1) * instructionsPerCheck;
    refreshTicks();
    if (ending_.ended())
        return;
    uint8_t tickBytes[4];
    putLe32(tickBytes, (uint32_t)ticks());
    cpu_.write(tickCountBytes, tickBytes, sizeof tickBytes);
    if (stateRepeats()) {
        ending_.end(TraceEnd::loop);
    } else if (instructions_ - lastActivity_ >= limits_.idleInstructions) {
        TraceEndDetail detail = TraceEndDetail();
        detail.instructions = instructions_ - lastActivity_;
        ending_.end(TraceEnd::idle, detail);
    } else if (instructions_ >= limits_.instructions) {
        endAtLimit(TraceLimit::instructions);
    } else if ((instructions_ / instructionsPerCheck) % 16 == 0 && memory_.passed()) {
        // The emulator's translations of code that keeps rewriting itself.
        endAtLimit(TraceLimit::memory);
    } else if ((instructions_ / instructionsPerCheck) % 16 == 0) {
        // The process's clock is a system call, not a read of memory: a look
        // every 16,384 instructions, a fraction of a millisecond, keeps it
        // to a small share of the trace.
        const long spent = processorMilliseconds() - startMilliseconds_;
        const bool slow = instructions_ < limits_.slowInstructionsPerSecond * (uint64_t)spent / 1000;
        if (spent >= (long)limits_.workingMilliseconds ||
            (!isWorking() && slow && spent >= (long)limits_.milliseconds))
            endAtLimit(TraceLimit::processorTime);
    }
}
