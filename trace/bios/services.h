// The emulated BIOS: one small handler per interrupt and function, in a table.
// Each handler reads and answers the registers of one call and returns false
// when it does not serve what was asked, which ends the trace as undecided.
#ifndef MBRTOOLS_TRACE_BIOS_SERVICES_H
#define MBRTOOLS_TRACE_BIOS_SERVICES_H

#include <stdint.h>

#include "bios/pc_state.h"

// Every register a BIOS call reads or answers in, as one struct, and the two
// flags it answers with.
struct BiosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es;
    bool carry, zero;

    uint8_t ah() const { return (uint8_t)(eax >> 8); }
    uint8_t al() const { return (uint8_t)eax; }
    uint16_t ax() const { return (uint16_t)eax; }
    uint16_t bx() const { return (uint16_t)ebx; }
    uint16_t cx() const { return (uint16_t)ecx; }
    uint16_t dx() const { return (uint16_t)edx; }
    uint16_t si() const { return (uint16_t)esi; }
    uint16_t di() const { return (uint16_t)edi; }
    void setAh(uint8_t v) { eax = (eax & ~0xFF00u) | (uint32_t)v << 8; }
    void setAl(uint8_t v) { eax = (eax & ~0xFFu) | v; }
    void setAx(uint16_t v) { eax = (eax & ~0xFFFFu) | v; }
    void setBx(uint16_t v) { ebx = (ebx & ~0xFFFFu) | v; }
    void setCx(uint16_t v) { ecx = (ecx & ~0xFFFFu) | v; }
    void setDx(uint16_t v) { edx = (edx & ~0xFFFFu) | v; }
};

using BiosHandler = bool (*)(PcState& pc, BiosRegisters& r);

// The one way a call answers with a status, as the firmware does: AH holds
// it, and the carry flag is set when it is not 0. The handler's result.
inline bool answerWith(BiosRegisters& r, uint8_t status)
{
    r.setAh(status);
    r.carry = status != 0;
    return true;
}

// The handler of interrupt `vector` function `function` (AH), or nullptr.
BiosHandler findBiosService(uint8_t vector, uint8_t function);

// Whether the call only reads what a key or time could change (the keyboard's
// state, the clock) and changes nothing.
bool isBiosPoll(uint8_t vector, uint8_t function);

// Whether a PC BIOS serves calls through this vector (10h to 1Ah): a call
// there that the table lacks is one the trace cannot answer as the firmware
// would. Behind every other vector the firmware's handler just returns.
bool isBiosServiceVector(uint8_t vector);

// bios/disk.cpp: interrupt 13h.
bool diskReset(PcState& pc, BiosRegisters& r);
bool diskStatus(PcState& pc, BiosRegisters& r);
bool diskReadChs(PcState& pc, BiosRegisters& r);
bool diskWriteChs(PcState& pc, BiosRegisters& r);
bool diskVerifyChs(PcState& pc, BiosRegisters& r);
bool diskParameters(PcState& pc, BiosRegisters& r);
bool diskSucceed(PcState& pc, BiosRegisters& r);
bool diskType(PcState& pc, BiosRegisters& r);
bool diskExtensionsCheck(PcState& pc, BiosRegisters& r);
bool diskReadLba(PcState& pc, BiosRegisters& r);
bool diskWriteLba(PcState& pc, BiosRegisters& r);
bool diskVerifyLba(PcState& pc, BiosRegisters& r);
bool diskExtendedParameters(PcState& pc, BiosRegisters& r);
bool diskEmulationStatus(PcState& pc, BiosRegisters& r);

// bios/video.cpp: interrupt 10h.
bool videoSetMode(PcState& pc, BiosRegisters& r);
bool videoCursorShape(PcState& pc, BiosRegisters& r);
bool videoSetCursor(PcState& pc, BiosRegisters& r);
bool videoGetCursor(PcState& pc, BiosRegisters& r);
bool videoSelectPage(PcState& pc, BiosRegisters& r);
bool videoScrollUp(PcState& pc, BiosRegisters& r);
bool videoScrollDown(PcState& pc, BiosRegisters& r);
bool videoReadCharacter(PcState& pc, BiosRegisters& r);
bool videoWriteCharacterAttribute(PcState& pc, BiosRegisters& r);
bool videoWriteCharacter(PcState& pc, BiosRegisters& r);
bool videoPalette(PcState& pc, BiosRegisters& r);
bool videoTeletype(PcState& pc, BiosRegisters& r);
bool videoGetMode(PcState& pc, BiosRegisters& r);
bool videoWriteString(PcState& pc, BiosRegisters& r);
bool videoDisplayCombination(PcState& pc, BiosRegisters& r);
bool videoVesaAbsent(PcState& pc, BiosRegisters& r);

// bios/system.cpp: interrupts 11h, 12h, 15h, 16h, 18h, 19h and 1Ah.
bool equipmentList(PcState& pc, BiosRegisters& r);
bool baseMemorySize(PcState& pc, BiosRegisters& r);
bool systemA20(PcState& pc, BiosRegisters& r);
bool systemExtendedMemory(PcState& pc, BiosRegisters& r);
bool systemWait(PcState& pc, BiosRegisters& r);
bool systemMoveBlock(PcState& pc, BiosRegisters& r);
bool systemConfiguration(PcState& pc, BiosRegisters& r);
bool systemMemoryMap(PcState& pc, BiosRegisters& r);
bool keyboardRead(PcState& pc, BiosRegisters& r);
bool keyboardPoll(PcState& pc, BiosRegisters& r);
bool keyboardShiftFlags(PcState& pc, BiosRegisters& r);
bool keyboardExtendedShiftFlags(PcState& pc, BiosRegisters& r);
bool keyboardTypematic(PcState& pc, BiosRegisters& r);
bool keyboardStore(PcState& pc, BiosRegisters& r);
bool giveUpToFirmware(PcState& pc, BiosRegisters& r);
bool restartBoot(PcState& pc, BiosRegisters& r);
bool clockReadTicks(PcState& pc, BiosRegisters& r);
bool clockSetTicks(PcState& pc, BiosRegisters& r);
bool clockReadTime(PcState& pc, BiosRegisters& r);
bool clockReadDate(PcState& pc, BiosRegisters& r);
bool clockTcgInterface(PcState& pc, BiosRegisters& r);

// bios/apm.cpp: interrupt 15h function 53h.
bool systemPowerManagement(PcState& pc, BiosRegisters& r);

// bios/other_services.cpp: the rest of interrupts 15h, 16h and 1Ah, and what
// the firmware answers to a function it lacks.
bool systemUnsupported(PcState& pc, BiosRegisters& r);
bool notServed(PcState& pc, BiosRegisters& r);
bool systemKeyboardIntercept(PcState& pc, BiosRegisters& r);
bool systemEject(PcState& pc, BiosRegisters& r);
bool systemDeviceEvent(PcState& pc, BiosRegisters& r);
bool systemEbdaSegment(PcState& pc, BiosRegisters& r);
bool keyboardFunctionality(PcState& pc, BiosRegisters& r);
bool keyboardId(PcState& pc, BiosRegisters& r);
bool keyboardCapabilities(PcState& pc, BiosRegisters& r);
bool keyboardHotKey(PcState& pc, BiosRegisters& r);
bool keyboardIgnored(PcState& pc, BiosRegisters& r);
bool clockSetTime(PcState& pc, BiosRegisters& r);
bool clockSetDate(PcState& pc, BiosRegisters& r);
bool clockAlarmOff(PcState& pc, BiosRegisters& r);
bool clockUnsupported(PcState& pc, BiosRegisters& r);

#endif
