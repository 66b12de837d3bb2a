// The emulated PC's ports: enough of the A20 gates, keyboard controller, timer
// and serial port that boot code which polls them goes on.
#include "io_ports.h"

namespace {

enum : uint16_t {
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

uint32_t floatingBus(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

}  // namespace

uint32_t readPort(PcState& pc, uint16_t port, int size)
{
    switch (port) {
    case keyboardData: {
        const int waiting = pc.keyboardOutput;
        pc.keyboardOutput = -1;
        return waiting < 0 ? 0 : (uint32_t)waiting;
    }
    case keyboardStatus:
        // System flag set, input buffer empty; output full when a byte waits.
        return 0x14u | (pc.keyboardOutput >= 0 ? 1u : 0u);
    case systemControlB:
        // The refresh bit toggles on every read, so delay loops on it end.
        pc.speakerPort ^= 0x10;
        return pc.speakerPort;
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
    case systemControlB:
        pc.speakerPort = (uint8_t)value;
        return;
    case fastA20:
        pc.port92 = (uint8_t)value;
        pc.a20 = value & a20Bit;
        return;
    default:
        return;  // the serial port's output and the rest go nowhere
    }
}
