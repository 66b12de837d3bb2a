// RDTSC and RDTSCP as the trace's clock. The emulator library answers them
// with the host's own counter, which would make what code that times a delay
// by it does depend on the host's speed, and the library versions in use have
// no hook for them. So each place where the code reads the counter gets a
// hook of its own, found in a block's bytes before the block first runs: one
// at the instruction, which notes the read, and one at the instruction after
// it, which puts the trace's clock in EDX:EAX in place of the host's. The
// hooks are the library's, on one address each, and take effect when the
// library translates that code again. The library walks all its hooks at each
// hooked instruction that runs, so a read costs more the more places have
// hooks: the work it counts says so (cpu/work_cost.h).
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

    // onRead(context, address) is told of each read just before it is
    // answered: the code at address is about to read the counter.
    using ReadObserver = void (*)(void* context, uint64_t address);
    TimeStampCounter(Processor& cpu, EmulatedClock& clock, ReadObserver onRead, void* context)
        : cpu_(cpu), clock_(clock), onRead_(onRead), context_(context)
    {
    }
    TimeStampCounter(const TimeStampCounter&) = delete;
    TimeStampCounter& operator=(const TimeStampCounter&) = delete;

    // Looks at the block at address, about to run for the first time since
    // it was translated, for reads of the counter. hooked: it holds reads,
    // all with their hooks. translateAgain: it holds one that had none; they
    // are added and its translation dropped, and the block must not run
    // before the library translates it again.
    // hasHooks: whether any of its instructions has a hook.
    Look lookAtBlock(uint64_t address, uint32_t size, bool* hasHooks);
    // Stops the run at the next instruction with a hook, before it runs (a
    // stop the library honours there at once); stoppedAt() is then where.
    void stopAtNextHook() { stopAtNextHook_ = true; }
    // Whether any instruction in the size bytes at address has a hook.
    bool hooksIn(uint64_t address, uint32_t size) const;
    void cancelStop() { stopAtNextHook_ = false; }
    uint64_t takeStop()
    {
        const uint64_t at = stoppedAt_;
        stoppedAt_ = nothingPending;
        return at;
    }
    // The code is about to run at address (a block begins there, or the run
    // stopped there): a read just before it that its hook after has not yet
    // answered is answered now; a read that did not end there never will be.
    void settle(uint64_t address);
    // The run stopped with the code about to go on at address: a read just
    // before it is answered now, before anything else runs. What is pending
    // elsewhere stays (the address may be only a guess in protected mode).
    void answerIfAt(uint64_t address);
    // The work of the hooked instructions run since the last call.
    uint64_t takeWork()
    {
        const uint64_t work = work_;
        work_ = 0;
        return work;
    }

private:
    static void onHookedInstruction(struct uc_struct* uc, uint64_t address, uint32_t size, void* self);
    // The length of RDTSC (2 and its prefixes) or RDTSCP (3 and its prefixes)
    // at address; 0 when the instruction there is neither.
    unsigned readLengthAt(uint64_t address, bool* withProcessorNumber);
    bool hooked(uint64_t address) const;
    // false when the limit is reached or the library refuses
    bool hook(uint64_t address);
    void answer();

public:
    static constexpr uint64_t nothingPending = ~0ull;

private:

    Processor& cpu_;
    EmulatedClock& clock_;
    ReadObserver onRead_;
    void* context_;
    uint64_t work_ = 0;
    std::vector<uint64_t> hooked_;  // sorted
    std::vector<uint8_t> block_;    // the bytes of the block looked at
    uint64_t pendingAt_ = nothingPending;  // where the instruction after a read begins
    uint64_t stoppedAt_ = nothingPending;
    bool stopAtNextHook_ = false;
    bool pendingProcessorNumber_ = false;  // the read was RDTSCP
};

#endif
