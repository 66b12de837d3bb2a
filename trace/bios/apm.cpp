// Interrupt 15h function 53h: the Advanced Power Management BIOS, version 1.2,
// as QEMU's SeaBIOS answers it. Loaders ask for it before they leave real
// mode (memtest86+ connects to it to turn power management off).
#include "bios/memory.h"
#include "bios/services.h"

namespace {

enum : uint8_t {
    installationCheck = 0x00,
    connectRealMode = 0x01,
    connectProtected16 = 0x02,
    connectProtected32 = 0x03,
    disconnect = 0x04,
    processorIdle = 0x05,
    processorBusy = 0x06,
    setPowerState = 0x07,
    enablePowerManagement = 0x08,
    powerStatus = 0x0A,
    pmEvent = 0x0B,
    driverVersion = 0x0E,
    engage = 0x0F,
    capabilities = 0x10,
};

enum : uint8_t { noEvent = 0x80 };
enum : uint16_t {
    allDevices = 0x0001,
    powerOff = 0x0003,
    segmentLength = 0xFFF0,
    version = 0x0102,
};

// The firmware's own answer of success: the carry clear, AH as it was.
bool succeed(BiosRegisters& r)
{
    r.carry = false;
    return true;
}

}  // namespace

// int 15h function 53h: APM; every function the firmware lacks sets the carry
// and leaves AH as it was.
bool systemPowerManagement(PcState& pc, BiosRegisters& r)
{
    switch (r.al()) {
    case installationCheck:
        r.setAx(version);
        r.setBx('P' << 8 | 'M');
        r.setCx(0x0003);  // the 16-bit and the 32-bit protected-mode interfaces
        return succeed(r);
    case connectProtected16:
        // Code that calls these entries in protected mode meets an interrupt
        // there, which the trace does not follow: it ends undecided.
        r.setAx(romSegment);
        r.setBx(apmProtected16Offset);
        r.setCx(romSegment);
        r.esi = (r.esi & ~0xFFFFu) | segmentLength;
        r.edi = (r.edi & ~0xFFFFu) | segmentLength;
        return succeed(r);
    case connectProtected32:
        r.setAx(romSegment);
        r.ebx = apmProtected32Offset;
        r.setCx(romSegment);
        r.esi = (uint32_t)segmentLength << 16 | segmentLength;
        r.setDx(romSegment);
        r.edi = (r.edi & ~0xFFFFu) | segmentLength;
        return succeed(r);
    case processorIdle:
        pc.waitForInterrupt();
        return succeed(r);
    case setPowerState:
        // The firmware switches the PC off through ACPI, and QEMU ends.
        if (r.bx() == allDevices && r.cx() == powerOff)
            pc.switchedOff();
        return succeed(r);
    case powerStatus:
        r.setBx(0x01FF);  // on line, the battery's state unknown
        r.setCx(0x80FF);  // no battery, the time left unknown
        r.setDx(0xFFFF);
        r.esi &= ~0xFFFFu;
        return succeed(r);
    case pmEvent:
        r.setAh(noEvent);
        r.carry = true;
        return true;
    case driverVersion:
        r.setAx(version);
        return succeed(r);
    case capabilities:
        r.setBx(r.bx() & 0xFF00);
        r.setCx(0);
        return succeed(r);
    case connectRealMode:
    case disconnect:
    case processorBusy:
    case enablePowerManagement:
    case engage:
        return succeed(r);
    default:
        r.carry = true;
        return true;
    }
}
