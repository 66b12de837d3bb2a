// The BIOS's other services that boot code uses: equipment and memory sizes,
// the A20 gate and memory map (interrupt 15h), the keyboard that is never
// pressed, the clock that runs with the instructions, the TCG interface of a
// PC without a TPM, and giving up.
#include "bios/services.h"
#include "le.h"

namespace {

enum : uint32_t {
    equipmentWord = 0x410,
    megabyte = 1u << 20,
    smap = 0x534D4150,  // 'SMAP'
    tpmNotPresent = 0x23,
    lastTcgFunction = 0x07,
};

struct MemoryRange {
    uint64_t base, length;
    uint32_t type;  // 1 usable, 2 reserved
};

const MemoryRange memoryMap[] = {
    {0, baseMemoryKiB * 1024u, 1},
    {baseMemoryKiB * 1024u, 640 * 1024u - baseMemoryKiB * 1024u, 2},  // the EBDA
    {0xF0000, 0x10000, 2},                                             // the BIOS
    {megabyte, memoryTop - megabyte, 1},
};

uint8_t bcd(unsigned value) { return (uint8_t)((value / 10 % 10) << 4 | value % 10); }

// A descriptor's base: bytes 2 to 4, and byte 7 on top.
uint32_t descriptorBase(const uint8_t* descriptor)
{
    return (le32(descriptor + 2) & 0xFFFFFFu) | (uint32_t)descriptor[7] << 24;
}

}  // namespace

// int 11h: the equipment list.
bool equipmentList(PcState& pc, BiosRegisters& r)
{
    uint8_t word[2] = {};
    pc.readMemory(equipmentWord, word, 2);
    r.setAx(le16(word));
    return true;
}

// int 12h: the base memory in KiB.
bool baseMemorySize(PcState&, BiosRegisters& r)
{
    r.setAx(baseMemoryKiB);
    return true;
}

// int 15h function 24h: the A20 gate.
bool systemA20(PcState& pc, BiosRegisters& r)
{
    switch (r.al()) {
    case 0x00:
    case 0x01:
        pc.a20 = r.al() == 0x01;
        return answerWith(r, 0);
    case 0x02:
        r.setAl(pc.a20 ? 1 : 0);
        return answerWith(r, 0);
    case 0x03:
        r.setBx(0x0003);  // through the keyboard controller and port 92h
        return answerWith(r, 0);
    default:
        return systemUnsupported(pc, r);
    }
}

// int 15h function 86h: wait CX:DX microseconds.
bool systemWait(PcState& pc, BiosRegisters& r)
{
    const uint64_t microseconds = (uint64_t)r.cx() << 16 | r.dx();
    pc.wait(microseconds * 1000);
    return answerWith(r, 0);
}

// int 15h function 87h: move a block of extended memory.
bool systemMoveBlock(PcState& pc, BiosRegisters& r)
{
    uint8_t table[48];
    const unsigned words = r.cx();
    if (words > 0x8000 || !pc.readMemory(PcState::linear(r.es, r.si()), table, sizeof table))
        return answerWith(r, 0x01);
    uint32_t source = descriptorBase(table + 0x10), target = descriptorBase(table + 0x18);
    uint8_t bytes[512];
    for (unsigned left = words * 2; left > 0;) {
        const unsigned step = left < sizeof bytes ? left : (unsigned)sizeof bytes;
        if (!pc.readMemory(source, bytes, step) || !pc.writeMemory(target, bytes, step))
            return answerWith(r, 0x02);
        source += step;
        target += step;
        left -= step;
    }
    return answerWith(r, 0);
}

// int 15h function 88h: the extended memory in KiB.
bool systemExtendedMemory(PcState&, BiosRegisters& r)
{
    const uint32_t kib = (memoryTop - megabyte) / 1024;
    r.setAx((uint16_t)(kib > 0xFC00 ? 0xFC00 : kib));
    r.carry = false;
    return true;
}

// int 15h function C0h: the configuration table.
bool systemConfiguration(PcState&, BiosRegisters& r)
{
    r.es = romSegment;
    r.setBx(configTableOffset);
    return answerWith(r, 0);
}

// int 15h function E8h: the memory map (E820h) and sizes (E801h).
bool systemMemoryMap(PcState& pc, BiosRegisters& r)
{
    if (r.al() == 0x01) {
        const uint32_t sixteen = 16 * megabyte;
        r.setAx(15 * 1024);  // KiB from 1 MiB to 16 MiB
        r.setCx(15 * 1024);
        r.setBx((uint16_t)((memoryTop - sixteen) >> 16));  // 64 KiB blocks above 16 MiB
        r.setDx(r.bx());
        r.carry = false;
        return true;
    }
    if (r.al() != 0x20 || r.edx != smap)
        return systemUnsupported(pc, r);
    const uint32_t index = r.ebx;
    const uint32_t count = sizeof memoryMap / sizeof memoryMap[0];
    if (index >= count || r.ecx < 20)
        return answerWith(r, 0x86);
    const MemoryRange& range = memoryMap[index];
    uint8_t entry[20];
    putLe64(entry, range.base);
    putLe64(entry + 8, range.length);
    putLe32(entry + 16, range.type);
    pc.writeMemory(PcState::linear(r.es, r.di()), entry, sizeof entry);
    r.eax = smap;
    r.ecx = 20;
    r.ebx = index + 1 < count ? index + 1 : 0;
    r.carry = false;
    return true;
}

// int 16h functions 00h and 10h: read a key, which never comes.
bool keyboardRead(PcState& pc, BiosRegisters&)
{
    pc.waitsForKey();
    return true;
}

// int 16h functions 01h and 11h: is a key waiting?
bool keyboardPoll(PcState& pc, BiosRegisters& r)
{
    r.setAx(0);
    r.zero = true;  // no key waiting
    pc.noteKeyPoll();
    return true;
}

// int 16h function 02h: the shift flags.
bool keyboardShiftFlags(PcState&, BiosRegisters& r)
{
    r.setAl(0);
    return true;
}

// int 16h function 12h: the extended shift flags.
bool keyboardExtendedShiftFlags(PcState&, BiosRegisters& r)
{
    r.setAx(0);
    return true;
}

// int 16h function 03h: the typematic rate.
bool keyboardTypematic(PcState&, BiosRegisters&) { return true; }

// int 16h function 05h: store a key in the buffer.
bool keyboardStore(PcState&, BiosRegisters& r)
{
    r.setAl(1);  // the buffer is full: no key ever arrives
    return true;
}

// int 18h: the boot code gives up; the firmware tries its next device.
bool giveUpToFirmware(PcState& pc, BiosRegisters&)
{
    pc.gaveUpToFirmware(0x18);
    return true;
}

// int 19h: start the boot again, from the next device.
bool restartBoot(PcState& pc, BiosRegisters&)
{
    pc.gaveUpToFirmware(0x19);
    return true;
}

// int 1Ah function 00h: the tick count.
bool clockReadTicks(PcState& pc, BiosRegisters& r)
{
    pc.noteClockRead();
    const uint32_t ticks = (uint32_t)pc.ticks();
    r.setCx((uint16_t)(ticks >> 16));
    r.setDx((uint16_t)ticks);
    r.setAl(0);  // midnight has not passed
    r.carry = false;
    return true;
}

// int 1Ah function 01h: set the tick count.
bool clockSetTicks(PcState& pc, BiosRegisters& r)
{
    pc.setTicks((uint64_t)r.cx() << 16 | r.dx());
    return answerWith(r, 0);
}

// int 1Ah function 02h: the time of day, the hour in AL too.
bool clockReadTime(PcState& pc, BiosRegisters& r)
{
    pc.noteClockRead();
    const uint64_t seconds = pc.timeOfDay();
    r.setCx((uint16_t)(bcd((unsigned)(seconds / 3600 % 24)) << 8 | bcd((unsigned)(seconds / 60 % 60))));
    r.setDx((uint16_t)(bcd((unsigned)(seconds % 60)) << 8));
    r.setAl((uint8_t)(r.cx() >> 8));
    return answerWith(r, 0);
}

// int 1Ah function 04h: the date, the century in AL too.
bool clockReadDate(PcState& pc, BiosRegisters& r)
{
    r.setCx(pc.rtcDate[0]);
    r.setDx(pc.rtcDate[1]);
    r.setAl((uint8_t)(r.cx() >> 8));
    return answerWith(r, 0);
}

// int 1Ah function BBh: the TCG interface.
bool clockTcgInterface(PcState&, BiosRegisters& r)
{
    // No TPM: "is there one?" and every other call of the interface answer
    // that none is present, with the carry clear, so that boot code that
    // measures the next stage skips it.
    if (r.al() > lastTcgFunction) {
        r.carry = true;
        return true;
    }
    r.eax = tpmNotPresent;
    r.carry = false;
    return true;
}
