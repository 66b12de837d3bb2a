// Code page 437 text on a Linux console or in a file, in the locale's
// character set.
#include "console_host.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include "cp437.h"

static bool utf8Console = false;

void setUpConsole()
{
    setlocale(LC_CTYPE, "");
    utf8Console = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

static void putGlyph(unsigned char byte)
{
    if (byte < 0x80) {
        putchar(byte);
        return;
    }
    for (const BoxGlyph& glyph : boxGlyphs) {
        if (glyph.cp437 != byte)
            continue;
        if (!utf8Console) {
            putchar(glyph.ascii);
            return;
        }
        putchar(0xE0 | glyph.unicode >> 12);
        putchar(0x80 | (glyph.unicode >> 6 & 0x3F));
        putchar(0x80 | (glyph.unicode & 0x3F));
        return;
    }
    putchar('?');
}

void putConsoleLine(const char* cp437, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        putGlyph((unsigned char)cp437[i]);
    putchar('\n');
}
