// The trace's clock and limits: counts instructions and the work of emulating
// them, runs the emulated clock, and ends code that hangs, loops, waits for a
// key or passes a limit. Every limit that decides how a trace ends counts what
// the code did, never the host's time, so that the outcome is a function of
// the disk alone; the host's processor time is only a safety net, and ends a
// trace undecided.
#ifndef MBRTOOLS_TRACE_VERDICT_WATCHDOG_H
#define MBRTOOLS_TRACE_VERDICT_WATCHDOG_H

#include <stdint.h>

#include "cpu/emulated_clock.h"
#include "cpu/processor.h"
#include "cpu/work_cost.h"
#include "verdict/ending.h"
#include "verdict/memory_bound.h"
#include "verdict/safety_nets.h"

struct TraceLimits {
    // The work a trace may do, in work units (cpu/work_cost.h: at most about
    // a nanosecond of the emulator's processor time each, under half of one
    // on the machines of 2026): enough for GRUB to load its core image, check
    // it and run its first module from the file system, on btrfs too, whose
    // module brings three decompressors into the core image (4.5 billion,
    // with a fifth more for the layouts of other disks).
    uint64_t work = 6000000000;
    // Running this many instructions (a quarter of a second of the emulated
    // PC) without reading the disk or writing to the screen is a hang; GRUB's
    // check of its core image's Reed-Solomon codes, the longest silent
    // computation of a real boot, takes some 40 million.
    uint64_t idleInstructions = 250000000;
    // The registers looked at every 1024 instructions and found the same
    // twice in a row: the code can only be waiting for time to pass, and the
    // clock jumps to its next tick. Three minutes of such ticks without
    // reading the disk or writing to the screen is a loop that never ends.
    unsigned repeatsBeforeWaiting = 2;
    uint64_t hangTicks = 3276;
    // Polling the keyboard this long (three minutes) with nothing else going
    // on is waiting for a key; so is polling it this often without ever
    // reading the clock, which a menu with a time-out would.
    uint64_t keyWaitTicks = 3276;
    uint64_t pollsWithoutClock = 1000;
    // A halt with interrupts on waits for the next clock tick; this many in a
    // row, with nothing else done, is a machine that stays halted.
    uint64_t haltsThatHang = 2000;
    // The emulated PC's memory the code may touch above the first megabyte,
    // mapped as touched, of the 2 GiB that the BIOS reports.
    uint64_t touchedMemoryBytes = 64u << 20;
    // The memory the emulator's translations may take (cpu/processor.h), again
    // and again for code that rewrites itself.
    uint64_t translationBytes = 32u << 20;
    // Only a safety net for a host far slower than the work budget assumes,
    // or an emulator that went wrong: the trace ends undecided.
    unsigned processorMilliseconds = 1000 * traceProcessorSeconds;
};

class Watchdog {
public:
    Watchdog(Processor& cpu, TraceEnding& ending, const TraceLimits& limits);
    // Starts the processor time limit.
    void start();
    // A translated block is about to run.
    void countBlock(const Processor::Block& block)
    {
        instructions_ += block.instructions;
        work_ += block.work;
        clock_.setInstructions(instructions_);
        if (instructions_ >= nextCheck_)
            check();
    }
    // The emulator translated a block of this many instructions; its
    // translations now take this much memory.
    void countTranslation(unsigned instructions, uint64_t translationBytes)
    {
        work_ += workOfTranslation(instructions);
        if (translationBytes >= limits_.translationBytes)
            endAtLimit(TraceLimit::memory);
    }
    // A BIOS call was served: it counts as the work it did, and takes the
    // emulated PC's time that a PC BIOS takes.
    void countBiosCall(const BiosCallWork& call);
    uint64_t instructions() const { return instructions_; }
    uint64_t work() const { return work_; }

    EmulatedClock& clock() { return clock_; }
    const EmulatedClock& clock() const { return clock_; }
    // The emulated time jumped (a wait): the BIOS's tick count follows.
    void timePassed() { writeBiosTicks(); }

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
    // The code touched more of the emulated PC's memory than it may.
    void noteMemoryLimit() { endAtLimit(TraceLimit::memory); }

private:
    void check();
    void writeBiosTicks();
    bool stateRepeats();
    void endAtLimit(TraceLimit limit);
    // Has read past sector 0, written to the screen or started a next stage.
    bool isWorking() const { return readPastBootSector_ || wroteToScreen_ || ranNextStage_; }

    Processor& cpu_;
    TraceEnding& ending_;
    TraceLimits limits_;
    EmulatedClock clock_;
    uint64_t instructions_ = 0;
    uint64_t work_ = 0;
    uint64_t nextCheck_ = 0;
    uint64_t checks_ = 0;
    uint64_t lastActivity_ = 0;  // instruction count
    uint64_t lastActivityTicks_ = 0;
    uint64_t haltsSinceActivity_ = 0;
    uint64_t waitsSinceActivity_ = 0;
    uint64_t pollsWithoutClock_ = 0;
    uint64_t biosTicks_ = ~0ull;  // the tick count last written to the BIOS's data
    uint64_t state_[stateRegisterCount] = {};
    unsigned sameStates_ = 0;
    long startMilliseconds_ = 0;
    // Whether the code ever did what only code still at work does: without
    // any of them, reaching a limit means it runs on for ever.
    bool readPastBootSector_ = false;
    bool wroteToScreen_ = false;
    bool ranNextStage_ = false;
    MemoryBound memory_;
};

#endif
