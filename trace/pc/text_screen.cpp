// The emulated text screen: what boot code wrote, as a user would see it.
#include "pc/text_screen.h"

#include <string.h>

void TextScreen::clear()
{
    memset(cells_, ' ', sizeof cells_);
    row_ = column_ = 0;
}

void TextScreen::lineFeed()
{
    if (row_ + 1 < rows)
        ++row_;
    else
        scroll(1, 0, 0, rows - 1, columns - 1);
}

void TextScreen::teletype(uint8_t character)
{
    switch (character) {
    case '\r':
        column_ = 0;
        return;
    case '\n':
        lineFeed();
        return;
    case '\b':
        if (column_ > 0)
            --column_;
        return;
    case '\a':
        return;
    default:
        cells_[row_][column_] = character;
            if (++column_ == columns) {
            column_ = 0;
            lineFeed();
        }
    }
}

void TextScreen::writeRepeated(uint8_t character, unsigned count)
{
    unsigned at = row_ * columns + column_;
    for (unsigned k = 0; k < count && at < rows * columns; ++k, ++at)
        cells_[at / columns][at % columns] = character;
}

void TextScreen::setCursor(unsigned row, unsigned column)
{
    // A position off the screen hides the cursor on real hardware; keep it on.
    row_ = row < rows ? row : rows - 1;
    column_ = column < columns ? column : columns - 1;
}

void TextScreen::scroll(int lines, unsigned top, unsigned left, unsigned bottom, unsigned right)
{
    if (bottom >= rows)
        bottom = rows - 1;
    if (right >= columns)
        right = columns - 1;
    if (top > bottom || left > right)
        return;
    const unsigned height = bottom - top + 1, width = right - left + 1;
    unsigned count = lines < 0 ? (unsigned)-lines : (unsigned)lines;
    if (lines == 0 || count > height)
        count = height;
    for (unsigned k = 0; k < height; ++k) {
        // Up: rows move from below; down: from above, filled bottom first.
        unsigned target = lines >= 0 ? top + k : bottom - k;
        uint8_t* cells = &cells_[target][left];
        if (k + count < height) {
            unsigned source = lines >= 0 ? target + count : target - count;
            memmove(cells, &cells_[source][left], width);
        } else {
            memset(cells, ' ', width);
        }
    }
}

namespace {

// What each byte in a text cell looks like: code page 437's glyphs, the
// control characters' ones too, NUL and FFh as blanks.
const char* const glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

size_t rowLength(const uint8_t* cells)
{
    size_t length = TextScreen::columns;
    while (length > 0 && cells[length - 1] == ' ')
        --length;
    return length;
}

void appendRow(const uint8_t* cells, char* out, size_t size, size_t* used)
{
    size_t length = rowLength(cells);
    for (size_t k = 0; k < length; ++k) {
        const char* glyph = glyphs[cells[k]];
        const size_t bytes = strlen(glyph);
        // A glyph that does not fit is left out whole: the text stays UTF-8.
        if (*used + bytes >= size)
            break;
        memcpy(out + *used, glyph, bytes);
        *used += bytes;
    }
    out[*used] = '\0';
}

}  // namespace

void TextScreen::textOf(const uint8_t cells[rows][columns], char* out, size_t size)
{
    if (size == 0)
        return;
    int first = -1, last = -1;
    for (int r = 0; r < rows; ++r) {
        if (rowLength(cells[r]) > 0) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    size_t used = 0;
    out[0] = '\0';
    for (int r = first; first >= 0 && r <= last; ++r) {
        if (r > first && used + 1 < size) {
            out[used++] = '\n';
            out[used] = '\0';
        }
        appendRow(cells[r], out, size, &used);
    }
}
