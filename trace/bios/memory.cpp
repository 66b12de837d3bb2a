// The BIOS's memory at the moment it starts the boot sector.
#include "bios/memory.h"

#include "bios/pc_state.h"
#include "le.h"
#include "pc/memory_map.h"

namespace {

// The entry points that PC BIOSes have kept at fixed addresses in segment
// F000h since the first PC, so that the vectors look as on a PC; every other
// vector points at the BIOS's IRET at F000:FF53. Each entry is an IRET: the
// call is served when the processor reaches it.
struct BiosEntry {
    uint8_t vector;
    uint16_t offset;
};

const BiosEntry entries[] = {
    {0x09, 0xE987}, {0x0E, 0xEF57}, {0x10, 0xF065}, {0x11, 0xF84D},
    {0x12, 0xF841}, {0x13, 0xE3FE}, {0x14, 0xE739}, {0x15, 0xF859}, {0x16, 0xE82E},
    {0x17, 0xEFD2}, {0x18, 0xFF54}, {0x19, 0xE6F2}, {0x1A, 0xFE6E},
};

enum : uint16_t { iretOffset = 0xFF53, clockTickOffset = 0xFEA5 };
enum : uint8_t { userTimerInterrupt = 0x1C };
const uint8_t iret = 0xCF;

}  // namespace

int biosEntryVector(uint32_t address)
{
    if (address >> 16 != romSegment >> 12)
        return -1;
    for (const BiosEntry& entry : entries)
        if ((address & 0xFFFF) == entry.offset)
            return entry.vector;
    return -1;
}

bool biosClockHandlersInPlace(Processor& cpu)
{
    uint8_t clockVector[4] = {}, userVector[4] = {}, tick[3] = {}, userTick = 0;
    cpu.read(4u * clockInterrupt, clockVector, sizeof clockVector);
    cpu.read(4u * userTimerInterrupt, userVector, sizeof userVector);
    cpu.read(Processor::linear(romSegment, clockTickOffset), tick, sizeof tick);
    cpu.read(Processor::linear(romSegment, iretOffset), &userTick, 1);
    return le16(clockVector) == clockTickOffset && le16(clockVector + 2) == romSegment &&
           le16(userVector) == iretOffset && le16(userVector + 2) == romSegment && tick[0] == 0xCD &&
           tick[1] == userTimerInterrupt && tick[2] == iret && userTick == iret;
}

void setUpBiosMemory(Processor& cpu, const uint8_t sector0[512])
{
    uint8_t vectors[256 * 4];
    for (unsigned vector = 0; vector < 256; ++vector) {
        putLe16(vectors + 4 * vector, iretOffset);
        putLe16(vectors + 4 * vector + 2, romSegment);
    }
    putLe16(vectors + 4 * clockInterrupt, clockTickOffset);
    for (const BiosEntry& entry : entries) {
        putLe16(vectors + 4 * entry.vector, entry.offset);
        cpu.write(Processor::linear(romSegment, entry.offset), &iret, 1);
    }
    cpu.write(Processor::linear(romSegment, iretOffset), &iret, 1);
    // The clock's interrupt: the tick count at 0040:006C runs with the
    // emulated clock; the handler calls the user's hook, 1Ch, as a PC BIOS
    // does (and the interrupt controller needs no end-of-interrupt here).
    const uint8_t clockTick[3] = {0xCD, userTimerInterrupt, iret};
    cpu.write(Processor::linear(romSegment, clockTickOffset), clockTick, sizeof clockTick);
    const uint8_t apmEntry[3] = {0xCD, 0x15, 0xCB};  // int 15h, retf
    cpu.write(Processor::linear(romSegment, apmProtected16Offset), apmEntry, sizeof apmEntry);
    cpu.write(Processor::linear(romSegment, apmProtected32Offset), apmEntry, sizeof apmEntry);
    cpu.write(0, vectors, sizeof vectors);

    uint8_t data[0x100] = {};  // the BIOS data area at 0040:0000
    putLe16(data + 0x00, 0x3F8);         // COM1
    putLe16(data + 0x0E, ebdaSegment);
    putLe16(data + 0x10, 0x0220);        // one serial port, 80x25 colour
    putLe16(data + 0x13, baseMemoryKiB);
    putLe16(data + 0x1A, 0x1E);          // an empty keyboard buffer
    putLe16(data + 0x1C, 0x1E);
    data[0x49] = 0x03;                   // video mode 3
    putLe16(data + 0x4A, TextScreen::columns);
    putLe16(data + 0x4C, 4000);
    putLe16(data + 0x60, 0x0607);        // an underline cursor
    putLe16(data + 0x63, 0x3D4);
    data[0x75] = 1;                      // one hard disk
    putLe16(data + 0x80, 0x1E);
    putLe16(data + 0x82, 0x3E);
    data[0x84] = TextScreen::rows - 1;
    data[0x85] = 16;
    cpu.write(0x400, data, sizeof data);
    const uint8_t ebdaSize = 1;
    cpu.write(Processor::linear(ebdaSegment, 0), &ebdaSize, 1);

    // Model FCh, second interrupt controller, clock and keyboard intercept.
    const uint8_t configuration[10] = {8, 0, 0xFC, 0x01, 0x00, 0x70, 0, 0, 0, 0};
    cpu.write(Processor::linear(romSegment, configTableOffset), configuration, sizeof configuration);
    // The reset vector jumps to the power-on code at F000:E05B, as on a PC;
    // there a restart of the boot, as int 19h does.
    const uint8_t reset[5] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    cpu.write(0xFFFF0, reset, sizeof reset);
    const uint8_t powerOn[2] = {0xCD, 0x19};
    cpu.write(Processor::linear(romSegment, 0xE05B), powerOn, sizeof powerOn);
    const uint8_t romDate[] = "01/01/24\0\xFC";
    cpu.write(0xFFFF5, romDate, sizeof romDate - 1);

    cpu.write(bootAddress, sector0, 512);
}
