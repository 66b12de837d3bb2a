// Code page 437 text on a Linux console or in a file, in the locale's
// character set.
#include "console_host.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cp437.h"

static bool utf8Console = false;

// The C locale, which needs no locale files, is told from the environment as
// setlocale would tell it; any other name is left to setlocale.
static bool namesTheCLocale()
{
    static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* name = nullptr;
    for (const char* variable : variables) {
        name = getenv(variable);
        if (name && name[0] != '\0')
            break;
    }
    return !name || name[0] == '\0' || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

void setUpConsole()
{
    if (namesTheCLocale())
        return;
    setlocale(LC_CTYPE, "");
    utf8Console = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Stores the glyph of one code page 437 byte at out; returns its length.
static size_t glyphOf(unsigned char byte, char* out)
{
    if (byte < 0x80) {
        out[0] = (char)byte;
        return 1;
    }
    for (const BoxGlyph& glyph : boxGlyphs) {
        if (glyph.cp437 != byte)
            continue;
        if (!utf8Console) {
            out[0] = glyph.ascii;
            return 1;
        }
        out[0] = (char)(0xE0 | glyph.unicode >> 12);
        out[1] = (char)(0x80 | (glyph.unicode >> 6 & 0x3F));
        out[2] = (char)(0x80 | (glyph.unicode & 0x3F));
        return 3;
    }
    out[0] = '?';
    return 1;
}

void putConsoleLine(const char* cp437, size_t length)
{
    char line[3 * 128 + 1];
    size_t used = 0;
    for (size_t i = 0; i < length && used + 3 < sizeof line; ++i)
        used += glyphOf((unsigned char)cp437[i], line + used);
    line[used++] = '\n';
    fwrite(line, 1, used, stdout);
}
