// RDTSC and RDTSCP as the trace's clock. The emulator library answers them
// with the host's own counter, which would make what code that times a delay
// by it does depend on the host's speed, and the library versions in use have
// no hook for them. So each place where the code reads the counter gets a
// hook of its own, found in a block's bytes before the block first runs: one
// at the instruction, which notes the read, and one at the instruction after
// it, which puts the trace's clock in EDX:EAX in place of the host's. The
// hooks are the library's, on one address each, and take effect when the
// library translates that code again.
#ifndef MBRTOOLS_TRACE_CPU_TIME_STAMP_COUNTER_H
#define MBRTOOLS_TRACE_CPU_TIME_STAMP_COUNTER_H

#include <stdint.h>

#include <vector>

#include "cpu/emulated_clock.h"
#include "cpu/processor.h"

class TimeStampCounter {
public:
    // The places with hooks a trace may have: more than any boot code reads
    // the counter in, few enough that the library's walk over its hooks at
    // each hooked instruction stays cheap.
    static constexpr unsigned placeLimit = 512;

    enum class Look { noReads, hooked, translateAgain, tooManyPlaces };

    TimeStampCounter(Processor& cpu, EmulatedClock& clock) : cpu_(cpu), clock_(clock) {}
    TimeStampCounter(const TimeStampCounter&) = delete;
    TimeStampCounter& operator=(const TimeStampCounter&) = delete;

    // Looks at the block at address, about to run for the first time since
    // it was translated, for reads of the counter. hooked: it holds reads,
    // all with their hooks. translateAgain: it holds one that had none; they
    // are added and its translation dropped, and the block must not run
    // before the library translates it again.
    // reads: how many reads the block holds.
    Look lookAtBlock(uint64_t address, uint32_t size, unsigned* reads);
    // The code is about to run at address (a block begins there, or the run
    // stopped there): a read just before it that its hook after has not yet
    // answered is answered now; a read that did not end there never will be.
    void settle(uint64_t address);
    // The run stopped with the code about to go on at address: a read just
    // before it is answered now, before anything else runs. What is pending
    // elsewhere stays (the address may be only a guess in protected mode).
    void answerIfAt(uint64_t address);

private:
    static void onHookedInstruction(struct uc_struct* uc, uint64_t address, uint32_t size, void* self);
    // The length of RDTSC (2 and its prefixes) or RDTSCP (3 and its prefixes)
    // at address; 0 when the instruction there is neither.
    unsigned readLengthAt(uint64_t address, bool* withProcessorNumber);
    bool hooked(uint64_t address) const;
    // false when the limit is reached or the library refuses
    bool hook(uint64_t address);
    void answer();

    static constexpr uint64_t nothingPending = ~0ull;

    Processor& cpu_;
    EmulatedClock& clock_;
    std::vector<uint64_t> hooked_;  // sorted
    std::vector<uint8_t> block_;    // the bytes of the block looked at
    uint64_t pendingAt_ = nothingPending;  // where the instruction after a read begins
    bool pendingProcessorNumber_ = false;  // the read was RDTSCP
};

#endif
