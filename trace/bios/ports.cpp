// The emulated PC's ports: enough of the A20 gates, keyboard controller, timer
// and serial port that boot code which polls them goes on; the timer's
// counter 2 counts in the trace's emulated time.
#include "bios/ports.h"

namespace {

enum : uint16_t {
    timerCounter2 = 0x42,
    timerControl = 0x43,
    keyboardData = 0x60,
    systemControlB = 0x61,
    keyboardStatus = 0x64,
    fastA20 = 0x92,
    serialFirst = 0x3F8,
    serialLineStatus = 0x3FD,
    serialModemStatus = 0x3FE,
    serialLast = 0x3FF,
};

enum : uint8_t {
    readOutputPort = 0xD0,
    writeOutputPort = 0xD1,
    a20Off = 0xDD,
    a20On = 0xDF,
    a20Bit = 0x02,
};

enum : uint8_t {
    speakerGate = 0x01,     // port 61h: counter 2 counts
    refreshToggle = 0x10,
    timer2Output = 0x20,
};

constexpr uint64_t refreshTimerClocks = 18;

uint32_t floatingBus(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// Counter 2 at the timer clock now: its count and its output. Modes 0 and 1
// count down once, their output rising at the end and staying up; modes 2 and
// 3 start again each time, mode 3 with its output high for the first half.
struct TimerReading {
    uint16_t count;
    bool outputHigh;
};

TimerReading readTimer(const SpeakerTimer& timer, uint64_t now)
{
    if (!timer.counting)
        return {(uint16_t)timer.count, timer.outputHigh};
    const uint64_t elapsed = now - timer.startedAt;
    switch (timer.mode) {
    case 0:
    case 1:
        return {(uint16_t)(timer.count - elapsed), elapsed >= timer.count};
    case 3: {
        const uint64_t inPeriod = elapsed % timer.count;
        return {(uint16_t)(timer.count - inPeriod), inPeriod < (timer.count + 1) / 2};
    }
    default:
        return {(uint16_t)(timer.count - elapsed % timer.count), true};
    }
}

void startTimer(PcState& pc)
{
    SpeakerTimer& timer = pc.speakerTimer;
    timer.counting = timer.loaded && (pc.speakerPort & speakerGate);
    timer.startedAt = pc.timerClocks();
}

// The gate closed: mode 0 holds its count and output until it opens again;
// the other modes hold their output high and start afresh when it opens.
void stopTimer(PcState& pc)
{
    SpeakerTimer& timer = pc.speakerTimer;
    if (!timer.counting)
        return;
    const TimerReading now = readTimer(timer, pc.timerClocks());
    timer.counting = false;
    if (timer.mode != 0) {
        timer.outputHigh = true;
    } else if (now.outputHigh) {
        timer.outputHigh = true;  // the count ran out: up until a new one
        timer.loaded = false;
        timer.count = now.count ? now.count : 65536;
    } else {
        timer.count = now.count;
    }
}

// Port 43h: a control word for counter 2 (counters 0 and 1 are the BIOS's).
void controlTimer(PcState& pc, uint8_t value)
{
    SpeakerTimer& timer = pc.speakerTimer;
    if ((value >> 6) != 2)
        return;
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // latch the count for reading
        if (!timer.latched) {
            timer.latch = readTimer(timer, pc.timerClocks()).count;
            timer.latched = true;
        }
        return;
    }
    timer.access = access;
    timer.mode = (value >> 1) & 7;
    if (timer.mode > 5)
        timer.mode -= 4;  // 6 and 7 are 2 and 3
    timer.highByteNext = timer.readHighNext = false;
    timer.latched = false;
    timer.loaded = timer.counting = false;
    timer.outputHigh = timer.mode != 0;
}

// Port 42h: a byte of a new count; the byte not written is 0.
void loadTimer(PcState& pc, uint8_t value)
{
    SpeakerTimer& timer = pc.speakerTimer;
    if (timer.access == 3 && !timer.highByteNext) {
        timer.lowByte = value;
        timer.highByteNext = true;
        if (timer.mode == 0)
            timer.counting = false;  // mode 0 stops until the count is whole
        return;
    }
    const uint32_t count = timer.access == 1 ? value
                           : timer.access == 2 ? (uint32_t)value << 8
                                               : (uint32_t)value << 8 | timer.lowByte;
    timer.highByteNext = false;
    timer.count = count == 0 ? 65536 : count;
    timer.loaded = true;
    if (timer.mode == 0)
        timer.outputHigh = false;
    startTimer(pc);
}

uint8_t readTimerByte(PcState& pc)
{
    SpeakerTimer& timer = pc.speakerTimer;
    const uint16_t count = timer.latched ? timer.latch : readTimer(timer, pc.timerClocks()).count;
    bool high = timer.access == 2;
    if (timer.access == 3) {
        high = timer.readHighNext;
        timer.readHighNext = !timer.readHighNext;
    }
    if (timer.access != 3 || high)
        timer.latched = false;
    return high ? (uint8_t)(count >> 8) : (uint8_t)count;
}

}  // namespace

uint32_t readPort(PcState& pc, uint16_t port, int size)
{
    switch (port) {
    case keyboardData: {
        const int waiting = pc.keyboardOutput;
        if (waiting >= 0)
            pc.disturb();
        pc.keyboardOutput = -1;
        return waiting < 0 ? 0 : (uint32_t)waiting;
    }
    case keyboardStatus:
        // System flag set, input buffer empty; output full when a byte waits.
        return 0x14u | (pc.keyboardOutput >= 0 ? 1u : 0u);
    case systemControlB: {
        // The memory refresh toggles its bit every 15 microseconds, some 18
        // clocks of the timer; delay loops count its toggles.
        pc.noteTimePortRead();
        const bool refresh = (pc.timerClocks() / refreshTimerClocks) & 1;
        const bool output = readTimer(pc.speakerTimer, pc.timerClocks()).outputHigh;
        return (pc.speakerPort & ~(timer2Output | refreshToggle)) | (output ? timer2Output : 0) |
               (refresh ? refreshToggle : 0);
    }
    case timerCounter2:
        pc.noteTimePortRead();
        return readTimerByte(pc);
    case fastA20:
        return (pc.port92 & ~a20Bit) | (pc.a20 ? a20Bit : 0);
    case serialLineStatus:
        return 0x60;  // transmitter empty, nothing received
    case serialModemStatus:
        return 0xB0;
    default:
        if (port >= serialFirst && port <= serialLast)
            return 0;
        if (port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1 || (port >= 0x40 && port <= 0x43) ||
            port == 0x70 || port == 0x71)
            return 0;
        return floatingBus(size);
    }
}

void writePort(PcState& pc, uint16_t port, int, uint32_t value)
{
    switch (port) {
    case keyboardStatus:
    case keyboardData:
    case systemControlB:
    case timerCounter2:
    case timerControl:
    case fastA20:
        pc.disturb();
        break;
    default:
        break;
    }
    switch (port) {
    case keyboardStatus:
        pc.keyboardCommand = (uint8_t)value;
        if (value == readOutputPort)
            pc.keyboardOutput = pc.a20 ? a20On : a20Off;
        else if (value == a20Off || value == a20On)
            pc.a20 = value == a20On;
        return;
    case keyboardData:
        if (pc.keyboardCommand == writeOutputPort)
            pc.a20 = value & a20Bit;
        pc.keyboardCommand = 0;
        return;
    case systemControlB: {
        const bool opened = (value & speakerGate) && !(pc.speakerPort & speakerGate);
        const bool closed = !(value & speakerGate) && (pc.speakerPort & speakerGate);
        if (closed)
            stopTimer(pc);
        pc.speakerPort = (uint8_t)value;
        if (opened)
            startTimer(pc);
        return;
    }
    case timerCounter2:
        loadTimer(pc, (uint8_t)value);
        return;
    case timerControl:
        controlTimer(pc, (uint8_t)value);
        return;
    case fastA20:
        pc.port92 = (uint8_t)value;
        pc.a20 = value & a20Bit;
        return;
    default:
        return;  // the serial port's output and the rest go nowhere
    }
}
