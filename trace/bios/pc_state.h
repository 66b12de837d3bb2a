// The state of the emulated PC that the BIOS's handlers and the ports read and
// change: memory, the disk, the screen, the clock, the ports' latches, and
// the events they report (activity, a key asked for, giving up).
#ifndef MBRTOOLS_TRACE_BIOS_PC_STATE_H
#define MBRTOOLS_TRACE_BIOS_PC_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "cpu/processor.h"
#include "cpu/work_cost.h"
#include "pc/disk.h"
#include "pc/memory_map.h"
#include "pc/text_screen.h"
#include "verdict/boot_detector.h"
#include "verdict/ending.h"
#include "verdict/watchdog.h"

// The timer chip's counter 2, which drives the speaker and which code also
// times short waits with (GRUB measures the processor's clock by it): as
// port 43h set it up and port 42h loaded it. It counts the chip's input
// clock, 1,193,182 a second, 65,536 to a tick of the BIOS's clock.
struct SpeakerTimer {
    uint8_t mode = 3;            // a square wave, as the BIOS leaves it for the speaker
    uint8_t access = 3;          // 1: low byte only, 2: high byte only, 3: low then high
    bool highByteNext = false;   // in access 3, the next byte written is the high one
    bool readHighNext = false;   // and the next byte read
    uint8_t lowByte = 0;         // in access 3, the low byte written before the high
    bool outputHigh = true;      // the output while it does not count
    uint32_t count = 65536;      // a count of 0 is 65,536
    bool loaded = false;         // a count was written since the mode was set
    bool counting = false;       // loaded with the gate open
    uint64_t startedAt = 0;      // the timer clock it started counting at
    bool latched = false;        // a latch command holds the count to be read
    uint16_t latch = 0;
};

class PcState {
public:
    PcState(Processor& cpu, TraceDisk& traceDisk, Watchdog& watchdog, BootDetector& detector, TraceEnding& ending)
        : disk(traceDisk), cpu_(cpu), watchdog_(watchdog), detector_(detector), ending_(ending)
    {
    }

    TraceDisk& disk;
    TextScreen screen;

    bool readMemory(uint32_t linear, void* bytes, size_t count) { return cpu_.read(linear, bytes, count); }
    bool writeMemory(uint32_t linear, const void* bytes, size_t count) { return cpu_.write(linear, bytes, count); }
    static uint32_t linear(uint16_t segment, uint32_t offset) { return Processor::linear(segment, offset); }

    uint64_t ticks() const { return watchdog_.clock().ticks(); }
    uint64_t timerClocks() const { return watchdog_.clock().timerClocks(); }
    void setTicks(uint64_t ticks)
    {
        watchdog_.clock().setTicks(ticks);
        watchdog_.timePassed();
    }
    // The code waits this long (the BIOS's wait call, a port that takes time
    // to answer): the emulated PC's time moves on.
    void wait(uint64_t nanoseconds)
    {
        watchdog_.clock().wait(nanoseconds);
        watchdog_.timePassed();
    }
    // The code waits for an interrupt (the power management's idle call):
    // the clock's next tick comes.
    void waitForInterrupt()
    {
        watchdog_.clock().waitForNextTick();
        watchdog_.timePassed();
    }
    // The clock chip's time of day in seconds since midnight: the BIOS's
    // ticks, moved by the code's own setting of the time.
    uint64_t timeOfDay() const
    {
        const int64_t seconds = (int64_t)(ticks() * 10 / 182) + timeOfDayShift_;
        return (uint64_t)((seconds % secondsPerDay + secondsPerDay) % secondsPerDay);
    }
    void setTimeOfDay(unsigned hourBcd, unsigned minuteBcd, unsigned secondBcd)
    {
        const int64_t wanted = fromBcd(hourBcd) * 3600 + fromBcd(minuteBcd) * 60 + fromBcd(secondBcd);
        timeOfDayShift_ = wanted - (int64_t)(ticks() * 10 / 182);
    }
    // The clock chip's date as the BIOS answers it: CX century and year, DX
    // month and day, in BCD.
    uint16_t rtcDate[2] = {0x2024, 0x0101};
    // What the call being served has done, for the work it counts as.
    BiosCallWork call = {};

    // The code read or wrote the disk or the screen: it is not hanging.
    void noteActivity() { watchdog_.noteActivity(); }
    void noteSectorRead(uint64_t lba, const uint8_t* bytes)
    {
        watchdog_.noteSectorRead(lba);
        detector_.noteSectorRead(lba, bytes);
    }
    void noteScreenWrite() { watchdog_.noteScreenWrite(); }
    void noteKeyPoll() { watchdog_.noteKeyPoll(); }
    void noteClockRead() { watchdog_.noteClockRead(); }
    // A port that time changes was read (the timer's counter 2, port 61h).
    void noteTimePortRead() { watchdog_.stillness().noteTimePortRead(); }
    // The code changed a device, or took what it held: a loop that does so
    // does not repeat exactly.
    void disturb() { watchdog_.stillness().disturb(); }
    // The code waits for a key that never comes.
    void waitsForKey() { ending_.end(TraceEnd::waitsForKey); }
    // The code had the firmware switch the PC off.
    void switchedOff() { ending_.end(TraceEnd::halted); }
    // Interrupt 18h or 19h: the firmware moves on to its next boot device.
    void gaveUpToFirmware(uint8_t vector)
    {
        TraceEndDetail detail = TraceEndDetail();
        detail.vector = vector;
        ending_.end(TraceEnd::gaveUpToFirmware, detail);
    }

    uint8_t lastDiskStatus = 0;
    // Ports: the fast A20 gate, the keyboard controller's pending byte.
    uint8_t port92 = 0x02;
    uint8_t keyboardCommand = 0;
    int keyboardOutput = -1;  // byte waiting at port 60h, -1 if none
    uint8_t speakerPort = 0;  // port 61h: bit 0 opens counter 2's gate
    SpeakerTimer speakerTimer;
    bool a20 = true;

private:
    static constexpr int64_t secondsPerDay = 86400;
    static int64_t fromBcd(unsigned value) { return (int64_t)((value >> 4 & 0x0F) * 10 + (value & 0x0F)); }

    int64_t timeOfDayShift_ = 0;
    Processor& cpu_;
    Watchdog& watchdog_;
    BootDetector& detector_;
    TraceEnding& ending_;
};

#endif
