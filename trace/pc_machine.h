// The emulated PC that runs boot code: puts the processor, the BIOS, the
// watchdog and the boot detector together, routes the processor's events to
// them, and records how the trace ended.
#ifndef MBRTOOLS_PC_MACHINE_H
#define MBRTOOLS_PC_MACHINE_H

#include <stdint.h>

#include "bios/pc_state.h"
#include "cpu/processor.h"
#include "cpu/time_stamp_counter.h"
#include "pc/disk.h"
#include "verdict/boot_detector.h"
#include "verdict/ending.h"
#include "verdict/result.h"
#include "verdict/watchdog.h"

class PcMachine {
public:
    PcMachine(TraceDisk& disk, const TraceLimits& limits);
    PcMachine(const PcMachine&) = delete;
    PcMachine& operator=(const PcMachine&) = delete;

    // Runs sector 0 as a BIOS starts it and fills report with how it ended.
    void run(const uint8_t sector0[512], TraceReport& report);

private:
    static void onInterrupt(struct uc_struct* uc, uint32_t vector, void* self);
    static void onBlock(struct uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void onTranslation(struct uc_struct* uc, struct uc_tb* block, struct uc_tb* previous, void* self);
    static uint32_t onPortIn(struct uc_struct* uc, uint32_t port, int size, void* self);
    static void onPortOut(struct uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
    static void onTimeStampRead(void* self, uint64_t address);

    int addHooks();
    void enterInterrupt(uint8_t vector);
    void serveInterrupt(uint8_t vector);
    void checkMemoryRunInto(uint64_t address, uint32_t size);
    bool lookForTimeStampReads(Processor::Block& block);
    // Stops before the block at address runs, for the run loop to change
    // what only changes between runs; it goes on there.
    void stopAtBlock(uint64_t address);
    // The memory watch is to go on or off: stops where the run can go on
    // from, now (true) or at a block or hook to come.
    bool stopForWatch(Processor::Block& block, bool fresh);
    // The run stopped at a block: sets up what it stopped for; false when it
    // cannot go on.
    bool resumeAtBlock(uint64_t block, int stopped);
    // Puts EIP where the run stopped for the clock's interrupt, which comes
    // only in real mode with interrupts on (CS then loaded in real mode): the
    // library may have left it behind. False when CS does not reach it.
    bool resumeRealModeAt(uint64_t address);
    void handleStop(int error);
    // Whether the clock has ticked since its last interrupt, with interrupts on.
    bool clockInterruptDue();
    // The instruction before CS:IP is HLT: the processor stopped on it.
    bool haltedJustNow();
    bool setsStackPointer(uint32_t address);

    TraceLimits limits_;
    TraceReport report_ = TraceReport();
    Processor cpu_;
    TraceEnding ending_;
    Watchdog watchdog_;
    BootDetector detector_;
    PcState state_;
    TimeStampCounter timeStamps_;
    static constexpr uint64_t noBlock = ~0ull;
    uint64_t stoppedAtBlock_ = noBlock;  // the block to go on at, for translating it again or the watch
    uint64_t codeBase_ = Processor::noCodeBase;  // CS's base as the processor holds it, when known
    uint64_t translatedForStop_ = noBlock;  // the block translated again to be stopped at (stopForWatch)
    bool checkPagingNext_ = false;  // the block before may have turned on paging
    uint64_t clockInterruptTicks_ = 0;  // the tick of the last clock interrupt
    bool clockInterruptPending_ = false;
    uint64_t clockInterruptAt_ = 0;  // the block the run stopped before for it
    uint64_t nextClockLook_ = 0;  // the instruction count before which the flags are not looked at again
};

#endif
