// The trace's clock and limits: counts instructions and the work of emulating
// them, runs the emulated clock, and ends code that stands still (a loop, a
// wait for a key, a halt that nothing ends: verdict/stillness.h) or passes a
// limit, which leaves it undecided. Every limit counts what the code did,
// never the host's time, so that the outcome is a function of the disk alone;
// the host's processor time is only a safety net, and ends a trace undecided.
#ifndef MBRTOOLS_TRACE_VERDICT_WATCHDOG_H
#define MBRTOOLS_TRACE_VERDICT_WATCHDOG_H

#include <stdint.h>

#include "cpu/emulated_clock.h"
#include "cpu/processor.h"
#include "cpu/work_cost.h"
#include "verdict/ending.h"
#include "verdict/memory_bound.h"
#include "verdict/safety_nets.h"
#include "verdict/stillness.h"

struct TraceLimits {
    // The work a trace may do, in work units (cpu/work_cost.h: at most about
    // a nanosecond of the emulator's processor time each, under half of one
    // on the machines of 2026): enough for GRUB to load its core image, check
    // it and run its first module from the file system, on btrfs too, whose
    // module brings three decompressors into the core image (4.5 billion,
    // with a fifth more for the layouts of other disks).
    uint64_t work = 6000000000;
    // Running this many instructions (a quarter of a second of the emulated
    // PC) without reading the disk or writing to the screen, and without
    // standing still, ends the trace undecided; GRUB's check of its core
    // image's Reed-Solomon codes, the longest silent computation of a real
    // boot, takes some 40 million.
    uint64_t idleInstructions = 250000000;
    // The emulated PC's memory the code may touch above the first megabyte,
    // mapped as touched, of the 2 GiB that the BIOS reports.
    uint64_t touchedMemoryBytes = 64u << 20;
    // The memory the emulator's translations may take (cpu/processor.h), again
    // and again for code that rewrites itself, and for blocks the trace has
    // translated again to watch memory: GRUB on btrfs, whose decompressors
    // run long, takes more than 32 MiB so.
    uint64_t translationBytes = 64u << 20;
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
    // Work done besides blocks, translations and BIOS calls: hooks the code
    // ran, the emulator stopped and started again.
    void addWork(uint64_t work) { work_ += work; }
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
    // The code asked whether a key is waiting: none is, and a user who
    // presses none lets a tick pass.
    void noteKeyPoll();
    void noteClockRead() { stillness_.noteTimeRead(); }
    // A halt with interrupts on: the clock moves on to its next tick.
    void noteHalt();
    // The code touched more of the emulated PC's memory than it may.
    void noteMemoryLimit() { endAtLimit(TraceLimit::memory); }

    // Whether the code stands still: the machine tells of each place that
    // may anchor a loop (Stillness::wants), with the processor's state there.
    Stillness& stillness() { return stillness_; }
    // The code is at the place (at a read of the time-stamp counter, about
    // to read it); ends the trace when it stands still, moves the clock on
    // when it waits for time.
    void reach(Stillness::Place place, uint64_t address, uint32_t size, bool biosClockHandlers);

private:
    void check();
    void writeBiosTicks();
    void endAtLimit(TraceLimit limit);
    // Has read past sector 0, written to the screen or started a next stage.
    bool isWorking() const { return readPastBootSector_ || wroteToScreen_ || ranNextStage_; }

    Processor& cpu_;
    TraceEnding& ending_;
    TraceLimits limits_;
    EmulatedClock clock_;
    Stillness stillness_;
    uint64_t instructions_ = 0;
    uint64_t work_ = 0;
    uint64_t nextCheck_ = 0;
    uint64_t checks_ = 0;
    uint64_t lastActivity_ = 0;  // instruction count
    uint64_t biosTicks_ = ~0ull;  // the tick count last written to the BIOS's data
    long startMilliseconds_ = 0;
    // Whether the code ever did what only code still at work does: the
    // limit it reaches without any of them is told apart in words.
    bool readPastBootSector_ = false;
    bool wroteToScreen_ = false;
    bool ranNextStage_ = false;
    MemoryBound memory_;
};

#endif
