// The box-drawing characters of code page 437 that the table is drawn with, and
// a compile-time conversion of box-drawn text into its code page 437 bytes.
#ifndef MBRTOOLS_CP437_H
#define MBRTOOLS_CP437_H

#include <stddef.h>
#include <stdint.h>

struct BoxGlyph {
    uint16_t unicode;
    uint8_t cp437;
    char ascii;  // stand-in for a terminal that cannot show the real glyph
};

constexpr BoxGlyph boxGlyphs[] = {
    {0x250C, 0xDA, '+'}, {0x252C, 0xC2, '+'}, {0x2510, 0xBF, '+'}, {0x2500, 0xC4, '-'},
    {0x2502, 0xB3, '|'}, {0x251C, 0xC3, '+'}, {0x253C, 0xC5, '+'}, {0x2524, 0xB4, '+'},
    {0x2514, 0xC0, '+'}, {0x2534, 0xC1, '+'}, {0x2518, 0xD9, '+'},
};

// Deliberately not constexpr: text holding a character outside ASCII and the
// glyphs above then fails to compile.
uint8_t characterHasNoCp437Byte();

// Decodes one UTF-8 character of at most three bytes at text[at].
constexpr uint16_t utf8CharacterAt(const char* text, size_t at, size_t* length)
{
    const unsigned char lead = (unsigned char)text[at];
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    *length = 3;
    return (uint16_t)((lead & 0x0F) << 12 | ((unsigned char)text[at + 1] & 0x3F) << 6 |
                      ((unsigned char)text[at + 2] & 0x3F));
}

constexpr uint8_t cp437Byte(uint16_t unicode)
{
    if (unicode < 0x80)
        return (uint8_t)unicode;
    for (const BoxGlyph& glyph : boxGlyphs)
        if (glyph.unicode == unicode)
            return glyph.cp437;
    return characterHasNoCp437Byte();
}

constexpr size_t cp437Length(const char* utf8)
{
    size_t count = 0;
    for (size_t at = 0, length = 0; utf8[at] != '\0'; at += length, ++count)
        utf8CharacterAt(utf8, at, &length);
    return count;
}

template <size_t Size>
struct Cp437Text {
    char text[Size];
};

template <size_t Size>
constexpr Cp437Text<Size> toCp437(const char* utf8)
{
    Cp437Text<Size> converted{};
    size_t out = 0;
    for (size_t at = 0, length = 0; utf8[at] != '\0'; at += length)
        converted.text[out++] = (char)cp437Byte(utf8CharacterAt(utf8, at, &length));
    return converted;
}

// The code page 437 bytes of a UTF-8 string literal, NUL-terminated, as a
// constant with no room to spare.
#define CP437(utf8) toCp437<cp437Length(utf8) + 1>(utf8)

#endif
