// Interrupt 10h in a colour text mode: the characters boot code writes are the
// screen text of the trace.
#include "bios/services.h"

namespace {

enum : uint32_t {
    cursorColumnByte = 0x450,  // then the row, and the same for pages 1 to 7
    cursorShapeWord = 0x460,
    pages = 8,
    underlineCursor = 0x0607,
};

// The screen shows page 0; the others keep only a cursor, in the BIOS data.
unsigned pageOf(const BiosRegisters& r) { return (uint8_t)(r.ebx >> 8); }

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
    // Pages 1 to 7 are not on the screen; a page past them means page 0's
    // first cell, as the firmware takes it.
    const unsigned page = pageOf(r);
    if (page != 0 && page < pages)
        return done(r);
    const unsigned row = pc.screen.cursorRow(), column = pc.screen.cursorColumn();
    if (page >= pages)
        pc.screen.setCursor(0, 0);
    pc.screen.writeRepeated(r.al(), r.cx());
    pc.call.characters += r.cx();
    pc.screen.setCursor(row, column);
    pc.noteScreenWrite();
    return done(r);
}

}  // namespace

// int 10h function 00h: set the video mode.
bool videoSetMode(PcState& pc, BiosRegisters& r)
{
    pc.screen.clear();
    keepCursorInBiosData(pc);
    const uint8_t shape[2] = {(uint8_t)underlineCursor, (uint8_t)(underlineCursor >> 8)};
    pc.writeMemory(cursorShapeWord, shape, 2);
    return done(r);
}

// int 10h function 01h: the cursor's shape.
bool videoCursorShape(PcState& pc, BiosRegisters& r)
{
    const uint8_t shape[2] = {(uint8_t)r.ecx, (uint8_t)(r.ecx >> 8)};
    pc.writeMemory(cursorShapeWord, shape, 2);
    return done(r);
}

// int 10h function 02h: set the cursor.
bool videoSetCursor(PcState& pc, BiosRegisters& r)
{
    const unsigned page = pageOf(r);
    if (page >= pages)
        return done(r);
    if (page != 0) {
        const uint8_t position[2] = {(uint8_t)r.edx, (uint8_t)(r.edx >> 8)};
        pc.writeMemory(cursorColumnByte + 2 * page, position, 2);
        return done(r);
    }
    pc.screen.setCursor((uint8_t)(r.edx >> 8), (uint8_t)r.edx);
    keepCursorInBiosData(pc);
    return done(r);
}

// int 10h function 03h: where is the cursor? Answers in CX and DX only: code
// may keep a count or a character in AX across the call, as it may on the
// firmware.
bool videoGetCursor(PcState& pc, BiosRegisters& r)
{
    uint8_t shape[2] = {}, position[2] = {};
    pc.readMemory(cursorShapeWord, shape, 2);
    r.setCx((uint16_t)(shape[1] << 8 | shape[0]));
    const unsigned page = pageOf(r);
    if (page == 0)
        r.setDx((uint16_t)(pc.screen.cursorRow() << 8 | pc.screen.cursorColumn()));
    else if (page < pages && pc.readMemory(cursorColumnByte + 2 * page, position, 2))
        r.setDx((uint16_t)(position[1] << 8 | position[0]));
    else
        r.setDx(0);
    return done(r);
}

// int 10h function 05h: select the page.
bool videoSelectPage(PcState&, BiosRegisters& r) { return done(r); }
// int 10h function 06h: scroll up.
bool videoScrollUp(PcState& pc, BiosRegisters& r) { return scroll(pc, r, 1); }
// int 10h function 07h: scroll down.
bool videoScrollDown(PcState& pc, BiosRegisters& r) { return scroll(pc, r, -1); }

// int 10h function 08h: read the character at the cursor.
bool videoReadCharacter(PcState& pc, BiosRegisters& r)
{
    r.setAx((uint16_t)(0x07 << 8 | pc.screen.characterAtCursor()));
    return done(r);
}

// int 10h function 09h: write a character with its attribute.
bool videoWriteCharacterAttribute(PcState& pc, BiosRegisters& r) { return writeRepeated(pc, r); }
// int 10h function 0Ah: write a character.
bool videoWriteCharacter(PcState& pc, BiosRegisters& r) { return writeRepeated(pc, r); }
// int 10h function 0Bh: the palette.
bool videoPalette(PcState&, BiosRegisters& r) { return done(r); }

// int 10h function 0Eh: teletype output.
bool videoTeletype(PcState& pc, BiosRegisters& r)
{
    pc.screen.teletype(r.al());
    pc.call.characters = 1;
    keepCursorInBiosData(pc);
    pc.noteScreenWrite();
    return done(r);
}

// int 10h function 0Fh: the video mode.
bool videoGetMode(PcState&, BiosRegisters& r)
{
    r.setAx(80 << 8 | 0x03);  // 80 columns, mode 3
    r.setBx(r.bx() & 0x00FF);  // page 0
    return done(r);
}

// int 10h function 13h: write a string.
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
        ++pc.call.characters;
    }
    if (!moveCursor)
        pc.screen.setCursor(row, column);
    keepCursorInBiosData(pc);
    pc.noteScreenWrite();
    return done(r);
}

// int 10h function 1Ah: the display combination.
bool videoDisplayCombination(PcState&, BiosRegisters& r)
{
    if (r.al() > 1)
        return false;
    if (r.al() == 0)
        r.setBx(0x0008);  // a VGA with a colour display
    r.setAl(0x1A);
    return done(r);
}

// int 10h function 4Fh: the VESA BIOS extensions are not there. AL stays
// other than 4Fh, as on a BIOS without them; code that wants a graphics mode
// (GRUB's gfxterm) then keeps to text.
bool videoVesaAbsent(PcState&, BiosRegisters&) { return true; }
