// Interrupt 10h in a colour text mode: the characters boot code writes are the
// screen text of the trace.
#include "bios_services.h"

namespace {

enum : uint32_t { cursorColumnByte = 0x450, cursorRowByte = 0x451 };

// Boot code may read the cursor from the BIOS data area instead of asking.
void keepCursorInBiosData(PcState& pc)
{
    const uint8_t position[2] = {(uint8_t)pc.screen.cursorColumn(), (uint8_t)pc.screen.cursorRow()};
    pc.writeMemory(cursorColumnByte, position, 2);
}

bool done(BiosRegisters& r)
{
    r.carry = false;
    return true;
}

bool scroll(PcState& pc, BiosRegisters& r, int direction)
{
    const int lines = r.al() * direction;
    pc.screen.scroll(lines, (uint8_t)(r.ecx >> 8), (uint8_t)r.ecx, (uint8_t)(r.edx >> 8),
                     (uint8_t)r.edx);
    pc.noteScreenWrite();
    return done(r);
}

bool writeRepeated(PcState& pc, BiosRegisters& r)
{
    pc.screen.writeRepeated(r.al(), r.cx());
    pc.noteScreenWrite();
    return done(r);
}

}  // namespace

bool videoSetMode(PcState& pc, BiosRegisters& r)
{
    pc.screen.clear();
    keepCursorInBiosData(pc);
    return done(r);
}

bool videoCursorShape(PcState&, BiosRegisters& r) { return done(r); }

bool videoSetCursor(PcState& pc, BiosRegisters& r)
{
    pc.screen.setCursor((uint8_t)(r.edx >> 8), (uint8_t)r.edx);
    keepCursorInBiosData(pc);
    return done(r);
}

bool videoGetCursor(PcState& pc, BiosRegisters& r)
{
    r.setDx((uint16_t)(pc.screen.cursorRow() << 8 | pc.screen.cursorColumn()));
    r.setCx(0x0607);  // the usual underline cursor
    r.setAx(0);
    return done(r);
}

bool videoSelectPage(PcState&, BiosRegisters& r) { return done(r); }
bool videoScrollUp(PcState& pc, BiosRegisters& r) { return scroll(pc, r, 1); }
bool videoScrollDown(PcState& pc, BiosRegisters& r) { return scroll(pc, r, -1); }

bool videoReadCharacter(PcState& pc, BiosRegisters& r)
{
    r.setAx((uint16_t)(0x07 << 8 | pc.screen.characterAtCursor()));
    return done(r);
}

bool videoWriteCharacterAttribute(PcState& pc, BiosRegisters& r) { return writeRepeated(pc, r); }
bool videoWriteCharacter(PcState& pc, BiosRegisters& r) { return writeRepeated(pc, r); }
bool videoPalette(PcState&, BiosRegisters& r) { return done(r); }

bool videoTeletype(PcState& pc, BiosRegisters& r)
{
    pc.screen.teletype(r.al());
    keepCursorInBiosData(pc);
    pc.noteScreenWrite();
    return done(r);
}

bool videoGetMode(PcState&, BiosRegisters& r)
{
    r.setAx(80 << 8 | 0x03);  // 80 columns, mode 3
    r.setBx(r.bx() & 0x00FF);  // page 0
    return done(r);
}

bool videoWriteString(PcState& pc, BiosRegisters& r)
{
    const bool moveCursor = r.al() & 1, withAttributes = r.al() & 2;
    const unsigned row = pc.screen.cursorRow(), column = pc.screen.cursorColumn();
    pc.screen.setCursor((uint8_t)(r.edx >> 8), (uint8_t)r.edx);
    uint32_t at = PcState::linear(r.es, (uint16_t)r.ebp);
    for (unsigned k = 0; k < r.cx(); ++k) {
        uint8_t character = 0;
        if (!pc.readMemory(at, &character, 1))
            break;
        at += withAttributes ? 2 : 1;
        pc.screen.teletype(character);
    }
    if (!moveCursor)
        pc.screen.setCursor(row, column);
    keepCursorInBiosData(pc);
    pc.noteScreenWrite();
    return done(r);
}

bool videoDisplayCombination(PcState&, BiosRegisters& r)
{
    if (r.al() > 1)
        return false;
    if (r.al() == 0)
        r.setBx(0x0008);  // a VGA with a colour display
    r.setAl(0x1A);
    return done(r);
}
