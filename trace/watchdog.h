// The trace's clock and limits: counts instructions, runs the emulated clock,
// and ends code that hangs, loops, waits for a key or passes a limit.
#ifndef MBRTOOLS_WATCHDOG_H
#define MBRTOOLS_WATCHDOG_H

#include <stdint.h>

#include "memory_bound.h"
#include "processor.h"
#include "trace_ending.h"

struct TraceLimits {
    uint64_t instructions = 50000000;
    // What one served BIOS call counts as: about what a PC BIOS runs for a
    // character on the screen or a sector from the disk.
    unsigned instructionsPerBiosCall = 1000;
    // Running this long without touching the disk or the screen is a hang:
    // about 100 ms of a PC that runs 400 million instructions a second, longer
    // than the busy delays that boot code waits with (34 million instructions
    // are some tens of milliseconds on a PC).
    uint64_t idleInstructions = 40000000;
    // The registers looked at every 1024 instructions and found the same this
    // many times in a row: a loop such as JMP $ that only a tick could end,
    // and a wait on the clock this long (two minutes) would have ended.
    uint64_t repeatedStates = 2048;
    // The clock ticks 18.2 times a second; the emulated one once per this many
    // instructions, so that a menu's time-out passes within the limits.
    uint64_t instructionsPerTick = 1024;
    // Polling the keyboard this long (three minutes) with nothing else going
    // on is waiting for a key; so is polling it this often without ever
    // reading the clock, which a menu with a time-out would.
    uint64_t keyWaitTicks = 3276;
    uint64_t pollsWithoutClock = 1000;
    // A halt with interrupts on waits for the next clock tick; this many in a
    // row, with nothing else done, is a machine that stays halted.
    uint64_t haltsThatHang = 2000;
    // Processor time of the emulation for code that has read nothing past
    // sector 0 and shown nothing, and runs slower than slowInstructionsPerSecond:
    // then it can only run on for ever, rewriting itself, which the emulator
    // translates afresh each time. Faster code meets the idle rule first (in
    // half a second on an idle machine, a few seconds in a sanitizer build);
    // workingMilliseconds bounds it too.
    unsigned milliseconds = 2000;
    uint64_t slowInstructionsPerSecond = 4000000;
    // Processor time for code that is working: reading the disk, writing to
    // the screen or running a next stage. The instruction limit decides such
    // code; this only bounds an emulator gone slow on a busy host.
    unsigned workingMilliseconds = 15000;
};

class Watchdog {
public:
    Watchdog(Processor& cpu, TraceEnding& ending, const TraceLimits& limits);
    // Starts the processor time limit.
    void start();
    // A translated block of this many instructions is about to run.
    void countBlock(unsigned instructions)
    {
        instructions_ += instructions;
        if (instructions_ >= nextTick_)
            everyTick();
    }
    uint64_t instructions() const { return instructions_; }
    // A BIOS call was served: it counts as the instructions a PC BIOS runs
    // to serve one, so that code that calls the BIOS without end reaches the
    // instruction limit as soon as code that runs on its own.
    void countBiosCall() { countBlock(limits_.instructionsPerBiosCall); }

    // The emulated clock; it moves at the watchdog's checks (instructionsPerTick
    // is a multiple of their 1024 instructions) and when a call advances it.
    uint64_t ticks() const { return ticks_; }
    void advanceTicks(uint64_t ticks)
    {
        extraTicks_ += ticks;
        refreshTicks();
    }
    void setTicks(uint64_t ticks);
    // The emulated time since the trace began, in the timer chip's input
    // clocks: 65,536 to a tick. Unlike ticks(), setting the clock leaves it.
    uint64_t timerClocks() const
    {
        return (instructions_ + extraTicks_ * limits_.instructionsPerTick) * 65536 / limits_.instructionsPerTick;
    }

    // The code read or wrote the disk or the screen: it is not hanging.
    void noteActivity();
    void noteSectorRead(uint64_t lba);
    void noteScreenWrite();
    void noteNextStage() { ranNextStage_ = true; }
    // The code asked whether a key is waiting; ends the trace once it has
    // done nothing else for keyWaitTicks.
    void noteKeyPoll();
    void noteClockRead() { pollsWithoutClock_ = 0; }
    // A halt with interrupts on: ends the trace when it stays halted.
    void noteHalt();

private:
    void everyTick();
    void refreshTicks();
    bool stateRepeats();
    void endAtLimit(TraceLimit limit);
    // Has read past sector 0, written to the screen or started a next stage.
    bool isWorking() const { return readPastBootSector_ || wroteToScreen_ || ranNextStage_; }

    Processor& cpu_;
    TraceEnding& ending_;
    TraceLimits limits_;
    uint64_t instructions_ = 0;
    uint64_t nextTick_ = 0;
    uint64_t extraTicks_ = 0;
    uint64_t ticks_ = 0;
    int64_t tickOffset_ = 0;
    uint64_t lastActivity_ = 0;  // instruction count
    uint64_t lastActivityTicks_ = 0;
    uint64_t haltsSinceActivity_ = 0;
    uint64_t pollsWithoutClock_ = 0;
    uint64_t state_[stateRegisterCount] = {};
    uint64_t sameStates_ = 0;
    long startMilliseconds_ = 0;
    // Whether the code ever did what only code still at work does: without
    // any of them, reaching a limit means it runs on for ever.
    bool readPastBootSector_ = false;
    bool wroteToScreen_ = false;
    bool ranNextStage_ = false;
    MemoryBound memory_;
};

#endif
