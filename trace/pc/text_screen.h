// The 80 by 25 text screen that the emulated BIOS's video calls write to.
#ifndef MBRTOOLS_TRACE_PC_TEXT_SCREEN_H
#define MBRTOOLS_TRACE_PC_TEXT_SCREEN_H

#include <stddef.h>
#include <stdint.h>

class TextScreen {
public:
    enum { columns = 80, rows = 25 };

    TextScreen() { clear(); }
    void clear();
    // Teletype output: CR, LF, BS and BEL act, other bytes are shown; scrolls.
    void teletype(uint8_t character);
    // Writes character count times from the cursor on, without moving it.
    void writeRepeated(uint8_t character, unsigned count);
    void setCursor(unsigned row, unsigned column);
    unsigned cursorRow() const { return row_; }
    unsigned cursorColumn() const { return column_; }
    uint8_t characterAtCursor() const { return cells_[row_][column_]; }
    // Moves the window's lines up (lines > 0) or down (lines < 0); 0 blanks it.
    void scroll(int lines, unsigned top, unsigned left, unsigned bottom, unsigned right);
    // The bytes in the cells, row by row.
    const uint8_t (*cells() const)[columns] { return cells_; }
    // The rows from the first to the last one holding text, each without its
    // trailing blanks, joined by line feeds, in UTF-8: each byte as the glyph
    // a PC's text mode shows for it (code page 437), so that no byte becomes
    // a control character. Always terminated; cut to size between characters.
    void text(char* out, size_t size) const { textOf(cells_, out, size); }
    static void textOf(const uint8_t cells[rows][columns], char* out, size_t size);

private:
    void lineFeed();
    uint8_t cells_[rows][columns];
    unsigned row_ = 0, column_ = 0;
};

#endif
