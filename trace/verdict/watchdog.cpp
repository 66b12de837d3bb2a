// The watchdog: instructions and work counted a block at a time, the emulated
// clock, and the rules that end code which stands still or runs past a limit.
#include "verdict/watchdog.h"

#include <time.h>

#include "cpu/processor_state.h"
#include "le.h"
#include "pc/memory_map.h"

namespace {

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
    : cpu_(cpu), ending_(ending), limits_(limits), stillness_(cpu)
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
    cpu_.write(biosTickCount, tickBytes, sizeof tickBytes);
}

void Watchdog::noteActivity()
{
    lastActivity_ = instructions_;
    stillness_.disturb();  // a loop that writes to the screen is not one that does nothing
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
    stillness_.disturb();
}

void Watchdog::noteKeyPoll()
{
    // Each poll finds no key; a user who presses none lets a tick pass, so that
    // a time-out counted in polls or in ticks runs out.
    stillness_.noteKeyPoll();
    clock_.waitForNextTick();
    writeBiosTicks();
}

void Watchdog::noteHalt()
{
    stillness_.noteHalt();
    work_ += workPerRestart;
    clock_.waitForNextTick();
    writeBiosTicks();
}

void Watchdog::reach(Stillness::Place place, uint64_t address, uint32_t size, bool biosClockHandlers)
{
    ProcessorState state;
    readProcessorState(cpu_, state);
    if (place == Stillness::Place::timeStampRead)
        state.forgetTimeStampRead();
    uint8_t frame[6] = {};
    if (place == Stillness::Place::poll && cpu_.read(state.realModeStack(), frame, sizeof frame))
        state.returnFromInterrupt(frame);
    state.forgetInstructionPointer();
    work_ += workPerStateLook;
    switch (stillness_.reach(place, address, size, state, biosClockHandlers)) {
    case Stillness::Found::nothing:
        return;
    case Stillness::Found::waitsForTime:
        clock_.waitForNextTick();
        writeBiosTicks();
        return;
    case Stillness::Found::standsStill:
        ending_.end(stillness_.polledKeyboard() ? TraceEnd::waitsForKey
                    : stillness_.halted()       ? TraceEnd::halted
                                                : TraceEnd::loop);
        return;
    }
}

void Watchdog::endAtLimit(TraceLimit limit)
{
    // Code that never read past sector 0, showed anything or started a next
    // stage is told apart in words: it only ran on.
    TraceEndDetail detail = TraceEndDetail();
    detail.limit = limit;
    if (!isWorking()) {
        detail.instructions = instructions_;
        detail.atLimit = 1;
        ending_.end(TraceEnd::idle, detail);
        return;
    }
    ending_.end(TraceEnd::limitWhileWorking, detail);
}

void Watchdog::check()
{
    nextCheck_ = (instructions_ / instructionsPerCheck + 1) * instructionsPerCheck;
    ++checks_;
    if (ending_.ended())
        return;
    writeBiosTicks();
    stillness_.lookForAnchor();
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
