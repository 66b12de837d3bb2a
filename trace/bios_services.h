// The emulated BIOS: one small handler per interrupt and function, in a table.
// Each handler reads and answers the registers of one call and returns false
// when it does not serve what was asked, which ends the trace as undecided.
#ifndef MBRTOOLS_BIOS_SERVICES_H
#define MBRTOOLS_BIOS_SERVICES_H

#include <stdint.h>

#include "pc_machine.h"

using BiosHandler = bool (*)(PcMachine& pc, BiosRegisters& r);

// The handler of interrupt `vector` function `function` (AH), or nullptr.
BiosHandler findBiosService(uint8_t vector, uint8_t function);

// Whether a PC BIOS serves calls through this vector (10h to 1Ah): a call
// there that the table lacks is one the trace cannot answer as the firmware
// would. Behind every other vector the firmware's handler just returns.
bool isBiosServiceVector(uint8_t vector);

// bios_disk.cpp: interrupt 13h.
bool diskReset(PcMachine& pc, BiosRegisters& r);
bool diskStatus(PcMachine& pc, BiosRegisters& r);
bool diskReadChs(PcMachine& pc, BiosRegisters& r);
bool diskWriteChs(PcMachine& pc, BiosRegisters& r);
bool diskVerifyChs(PcMachine& pc, BiosRegisters& r);
bool diskParameters(PcMachine& pc, BiosRegisters& r);
bool diskSucceed(PcMachine& pc, BiosRegisters& r);
bool diskType(PcMachine& pc, BiosRegisters& r);
bool diskExtensionsCheck(PcMachine& pc, BiosRegisters& r);
bool diskReadLba(PcMachine& pc, BiosRegisters& r);
bool diskWriteLba(PcMachine& pc, BiosRegisters& r);
bool diskVerifyLba(PcMachine& pc, BiosRegisters& r);
bool diskExtendedParameters(PcMachine& pc, BiosRegisters& r);
bool diskEmulationStatus(PcMachine& pc, BiosRegisters& r);

// bios_video.cpp: interrupt 10h.
bool videoSetMode(PcMachine& pc, BiosRegisters& r);
bool videoCursorShape(PcMachine& pc, BiosRegisters& r);
bool videoSetCursor(PcMachine& pc, BiosRegisters& r);
bool videoGetCursor(PcMachine& pc, BiosRegisters& r);
bool videoSelectPage(PcMachine& pc, BiosRegisters& r);
bool videoScrollUp(PcMachine& pc, BiosRegisters& r);
bool videoScrollDown(PcMachine& pc, BiosRegisters& r);
bool videoReadCharacter(PcMachine& pc, BiosRegisters& r);
bool videoWriteCharacterAttribute(PcMachine& pc, BiosRegisters& r);
bool videoWriteCharacter(PcMachine& pc, BiosRegisters& r);
bool videoPalette(PcMachine& pc, BiosRegisters& r);
bool videoTeletype(PcMachine& pc, BiosRegisters& r);
bool videoGetMode(PcMachine& pc, BiosRegisters& r);
bool videoWriteString(PcMachine& pc, BiosRegisters& r);
bool videoDisplayCombination(PcMachine& pc, BiosRegisters& r);

// bios_system.cpp: interrupts 11h, 12h, 15h, 16h, 18h, 19h and 1Ah.
bool equipmentList(PcMachine& pc, BiosRegisters& r);
bool baseMemorySize(PcMachine& pc, BiosRegisters& r);
bool systemA20(PcMachine& pc, BiosRegisters& r);
bool systemExtendedMemory(PcMachine& pc, BiosRegisters& r);
bool systemWait(PcMachine& pc, BiosRegisters& r);
bool systemMoveBlock(PcMachine& pc, BiosRegisters& r);
bool systemConfiguration(PcMachine& pc, BiosRegisters& r);
bool systemMemoryMap(PcMachine& pc, BiosRegisters& r);
bool keyboardRead(PcMachine& pc, BiosRegisters& r);
bool keyboardPoll(PcMachine& pc, BiosRegisters& r);
bool keyboardShiftFlags(PcMachine& pc, BiosRegisters& r);
bool keyboardExtendedShiftFlags(PcMachine& pc, BiosRegisters& r);
bool keyboardTypematic(PcMachine& pc, BiosRegisters& r);
bool keyboardStore(PcMachine& pc, BiosRegisters& r);
bool giveUpToFirmware(PcMachine& pc, BiosRegisters& r);
bool restartBoot(PcMachine& pc, BiosRegisters& r);
bool clockReadTicks(PcMachine& pc, BiosRegisters& r);
bool clockSetTicks(PcMachine& pc, BiosRegisters& r);
bool clockReadTime(PcMachine& pc, BiosRegisters& r);
bool clockReadDate(PcMachine& pc, BiosRegisters& r);
bool clockTcgInterface(PcMachine& pc, BiosRegisters& r);

#endif
