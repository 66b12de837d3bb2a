// The emulated PC's time: it runs at a PC's pace in instructions while the
// code computes and jumps ahead while the code waits (a halt, a poll of the
// keyboard, the BIOS's wait call, a loop that waits for time and repeats
// exactly: verdict/stillness.h). Every clock
// the code can read follows it: the BIOS's tick count, the timer chip's
// counter 2 and the processor's time-stamp counter. So a trace's outcome is a
// function of the disk alone, never of how fast or busy the host is.
#ifndef MBRTOOLS_TRACE_CPU_EMULATED_CLOCK_H
#define MBRTOOLS_TRACE_CPU_EMULATED_CLOCK_H

#include <stdint.h>

class EmulatedClock {
public:
    // A PC of a billion instructions a second: GRUB's loading of its modules
    // takes a tenth of a second, as on a PC, so that its disk cache (dropped
    // after two seconds) holds.
    static constexpr uint64_t nanosecondsPerInstruction = 1;
    // The timer chip's input clock, 65,536 of them to a tick of the BIOS's
    // clock (18.2 a second).
    static constexpr uint64_t timerHertz = 1193182;
    static constexpr uint64_t timerClocksPerTick = 65536;
    // The time-stamp counter counts at 1 GHz.
    static constexpr uint64_t timeStampsPerNanosecond = 1;

    // The instructions run so far, as counted a translated block at a time.
    void setInstructions(uint64_t instructions) { instructions_ = instructions; }

    uint64_t nanoseconds() const { return instructions_ * nanosecondsPerInstruction + waited_; }
    uint64_t timerClocks() const { return nanoseconds() / 1000 * timerHertz / 1000000; }
    // The ticks of the clock's interrupt since the start.
    uint64_t elapsedTicks() const { return timerClocks() / timerClocksPerTick; }
    // The BIOS's tick count: from the start, moved by the code's own setting.
    uint64_t ticks() const { return (uint64_t)((int64_t)(timerClocks() / timerClocksPerTick) + tickOffset_); }
    void setTicks(uint64_t ticks) { tickOffset_ = (int64_t)ticks - (int64_t)(timerClocks() / timerClocksPerTick); }

    // The code waits: time passes without instructions.
    void wait(uint64_t nanoseconds) { waited_ += nanoseconds; }
    // Waits until the tick count moves on.
    void waitForNextTick()
    {
        const uint64_t next = (timerClocks() / timerClocksPerTick + 1) * timerClocksPerTick;
        // The first nanosecond at which timerClocks() reaches next.
        const uint64_t at = (next * 1000000 + timerHertz - 1) / timerHertz * 1000;
        const uint64_t now = nanoseconds();
        waited_ += at > now ? at - now : 1;
    }

    // RDTSC and RDTSCP: the time in time stamps, never the same twice. A
    // read takes the time a PC's takes, so that two reads one instruction
    // apart differ as on a PC at the emulated PC's pace, never by a jump that
    // would tell the code it runs on an emulator.
    uint64_t readTimeStamp()
    {
        waited_ += timeStampReadNanoseconds;
        uint64_t stamp = nanoseconds() * timeStampsPerNanosecond;
        if (stamp <= lastTimeStamp_)
            stamp = lastTimeStamp_ + 1;
        lastTimeStamp_ = stamp;
        return stamp;
    }

private:
    // RDTSC takes some 25 cycles of a recent processor.
    static constexpr uint64_t timeStampReadNanoseconds = 25;

    uint64_t instructions_ = 0;
    uint64_t waited_ = 0;
    int64_t tickOffset_ = 0;
    uint64_t lastTimeStamp_ = 0;
};

#endif
