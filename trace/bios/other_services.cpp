// The rest of the system, keyboard and clock services (interrupts 15h, 16h and
// 1Ah) that boot code and loaders ask for, answered as QEMU's SeaBIOS answers
// them, and the firmware's answer to every function of those interrupts that
// it does not have. The few that the trace cannot answer as the firmware
// would (a wait that ends with a flag set later, the switch to protected
// mode, the mouse, the PCI BIOS, the alarm) are left unserved.
#include "bios/services.h"

namespace {

enum : uint8_t {
    unsupported = 0x86,        // int 15h: the function is not there
    enhancedKeyboard = 0x30,   // int 16h function 09h: functions 0Ah and 10h to 12h
    statusB = 0x02,            // the clock chip's status register B: 24-hour mode
    daylightSaving = 0x01,
};

}  // namespace

// int 15h: a function the firmware lacks. AH 86h, and the carry set.
bool systemUnsupported(PcState&, BiosRegisters& r) { return answerWith(r, unsupported); }

// A function that the firmware has but the trace cannot answer as it would.
bool notServed(PcState&, BiosRegisters&) { return false; }

// int 15h function 4Fh: the keyboard intercept; the carry set keeps the key.
bool systemKeyboardIntercept(PcState&, BiosRegisters& r)
{
    r.carry = true;
    return true;
}

// int 15h function 52h: removable media eject.
bool systemEject(PcState&, BiosRegisters& r) { return answerWith(r, 0); }

// int 15h functions 90h and 91h: device busy and interrupt complete, which
// the firmware's own keyboard code calls; nothing changes.
bool systemDeviceEvent(PcState&, BiosRegisters&) { return true; }

// int 15h function C1h: the segment of the extended BIOS data area.
bool systemEbdaSegment(PcState&, BiosRegisters& r)
{
    r.es = ebdaSegment;
    r.carry = false;
    return true;
}

// int 16h function 09h: the keyboard's functions.
bool keyboardFunctionality(PcState&, BiosRegisters& r)
{
    r.setAl(enhancedKeyboard);
    return true;
}

// int 16h function 0Ah: the keyboard's id, an MF II keyboard as the keyboard
// controller translates its answer.
bool keyboardId(PcState&, BiosRegisters& r)
{
    r.setBx(0x41AB);
    return true;
}

// int 16h function 92h: DOS's KEYB asks whether functions 10h to 12h exist.
bool keyboardCapabilities(PcState&, BiosRegisters& r)
{
    r.setAh(0x80);
    return true;
}

// int 16h function 6Fh: a keyboard of no national kind.
bool keyboardHotKey(PcState&, BiosRegisters& r)
{
    if (r.al() == 0x08)
        r.setAh(0x02);
    return true;
}

// int 16h: any other function, which the firmware only notes; nothing changes.
bool keyboardIgnored(PcState&, BiosRegisters&) { return true; }

// int 1Ah function 03h: set the time of day (BCD in CH, CL, DH).
bool clockSetTime(PcState& pc, BiosRegisters& r)
{
    pc.setTimeOfDay(r.cx() >> 8, r.cx() & 0xFF, r.dx() >> 8);
    r.setAl(statusB | (r.dx() & daylightSaving));
    return answerWith(r, 0);
}

// int 1Ah function 05h: set the date (BCD century, year, month, day).
bool clockSetDate(PcState& pc, BiosRegisters& r)
{
    pc.rtcDate[0] = r.cx();
    pc.rtcDate[1] = r.dx();
    r.setAl(statusB);
    return answerWith(r, 0);
}

// int 1Ah function 07h: turn the alarm off, which was never on.
bool clockAlarmOff(PcState&, BiosRegisters& r)
{
    r.setAl(statusB);
    return answerWith(r, 0);
}

// int 1Ah: a function the firmware lacks. The carry set, AH as it was.
bool clockUnsupported(PcState&, BiosRegisters& r)
{
    r.carry = true;
    return true;
}
