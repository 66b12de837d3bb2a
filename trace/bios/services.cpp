// The table of the emulated BIOS's services: what boot code may call. The
// first entry that matches serves a call, so each interrupt's entry for any
// other function comes after its own.
#include "bios/services.h"

namespace {

enum { anyFunction = -1 };

struct BiosService {
    uint8_t vector;
    int function;  // AH, or anyFunction
    BiosHandler handler;
};

const BiosService services[] = {
    {0x10, 0x00, videoSetMode},
    {0x10, 0x01, videoCursorShape},
    {0x10, 0x02, videoSetCursor},
    {0x10, 0x03, videoGetCursor},
    {0x10, 0x05, videoSelectPage},
    {0x10, 0x06, videoScrollUp},
    {0x10, 0x07, videoScrollDown},
    {0x10, 0x08, videoReadCharacter},
    {0x10, 0x09, videoWriteCharacterAttribute},
    {0x10, 0x0A, videoWriteCharacter},
    {0x10, 0x0B, videoPalette},
    {0x10, 0x0E, videoTeletype},
    {0x10, 0x0F, videoGetMode},
    {0x10, 0x13, videoWriteString},
    {0x10, 0x1A, videoDisplayCombination},
    {0x10, 0x4F, videoVesaAbsent},
    {0x11, anyFunction, equipmentList},
    {0x12, anyFunction, baseMemorySize},
    {0x13, 0x00, diskReset},
    {0x13, 0x01, diskStatus},
    {0x13, 0x02, diskReadChs},
    {0x13, 0x03, diskWriteChs},
    {0x13, 0x04, diskVerifyChs},
    {0x13, 0x08, diskParameters},
    {0x13, 0x09, diskSucceed},  // set the drive's parameters
    {0x13, 0x0C, diskSucceed},  // seek
    {0x13, 0x0D, diskReset},    // alternate reset
    {0x13, 0x10, diskSucceed},  // drive ready
    {0x13, 0x11, diskSucceed},  // recalibrate
    {0x13, 0x14, diskSucceed},  // controller diagnostic
    {0x13, 0x15, diskType},
    {0x13, 0x41, diskExtensionsCheck},
    {0x13, 0x42, diskReadLba},
    {0x13, 0x43, diskWriteLba},
    {0x13, 0x44, diskVerifyLba},
    {0x13, 0x45, diskSucceed},    // lock: a fixed disk needs none
    {0x13, 0x46, diskSucceed},    // eject
    {0x13, 0x47, diskVerifyLba},  // extended seek: the sectors must exist
    {0x13, 0x48, diskExtendedParameters},
    {0x13, 0x49, diskSucceed},  // media change: never on a fixed disk
    {0x13, 0x4B, diskEmulationStatus},
    {0x15, 0x24, systemA20},
    {0x15, 0x4F, systemKeyboardIntercept},
    {0x15, 0x52, systemEject},
    {0x15, 0x53, systemPowerManagement},
    {0x15, 0x83, notServed},  // an event wait, whose flag the firmware sets later
    {0x15, 0x86, systemWait},
    {0x15, 0x87, systemMoveBlock},
    {0x15, 0x88, systemExtendedMemory},
    {0x15, 0x89, notServed},  // the switch to protected mode
    {0x15, 0x90, systemDeviceEvent},
    {0x15, 0x91, systemDeviceEvent},
    {0x15, 0xC0, systemConfiguration},
    {0x15, 0xC1, systemEbdaSegment},
    {0x15, 0xC2, notServed},  // the mouse
    {0x15, 0xE8, systemMemoryMap},
    {0x15, anyFunction, systemUnsupported},
    {0x16, 0x00, keyboardRead},
    {0x16, 0x01, keyboardPoll},
    {0x16, 0x02, keyboardShiftFlags},
    {0x16, 0x03, keyboardTypematic},
    {0x16, 0x05, keyboardStore},
    {0x16, 0x09, keyboardFunctionality},
    {0x16, 0x0A, keyboardId},
    {0x16, 0x10, keyboardRead},
    {0x16, 0x11, keyboardPoll},
    {0x16, 0x12, keyboardExtendedShiftFlags},
    {0x16, 0x6F, keyboardHotKey},
    {0x16, 0x92, keyboardCapabilities},
    {0x16, anyFunction, keyboardIgnored},
    {0x18, anyFunction, giveUpToFirmware},
    {0x19, anyFunction, restartBoot},
    {0x1A, 0x00, clockReadTicks},
    {0x1A, 0x01, clockSetTicks},
    {0x1A, 0x02, clockReadTime},
    {0x1A, 0x03, clockSetTime},
    {0x1A, 0x04, clockReadDate},
    {0x1A, 0x05, clockSetDate},
    {0x1A, 0x06, notServed},  // the alarm, whose interrupt the trace never raises
    {0x1A, 0x07, clockAlarmOff},
    {0x1A, 0xB1, notServed},  // the PCI BIOS: the trace has no PCI bus
    {0x1A, 0xBB, clockTcgInterface},
    {0x1A, anyFunction, clockUnsupported},
};

// The calls that only read what a key or time could change and change nothing
// themselves: a loop may make them and still repeat exactly
// (verdict/stillness.h). Any other call disturbs it.
struct BiosPoll {
    uint8_t vector, function;
};

const BiosPoll polls[] = {
    {0x16, 0x01}, {0x16, 0x02}, {0x16, 0x11}, {0x16, 0x12},  // a key waiting, the shift flags
    {0x1A, 0x00}, {0x1A, 0x02}, {0x1A, 0x04},                // the tick count, the time, the date
};

}  // namespace

bool isBiosPoll(uint8_t vector, uint8_t function)
{
    for (const BiosPoll& poll : polls)
        if (poll.vector == vector && poll.function == function)
            return true;
    return false;
}

BiosHandler findBiosService(uint8_t vector, uint8_t function)
{
    for (const BiosService& service : services) {
        if (service.vector == vector &&
            (service.function == anyFunction || service.function == function))
            return service.handler;
    }
    return nullptr;
}

bool isBiosServiceVector(uint8_t vector) { return vector >= 0x10 && vector <= 0x1A; }
