// On a terminal, standard output is shown as the 80-column DOS text console
// shows it: a new line after every 80th character, and the code page 437 box
// characters drawn as box characters. Redirected output is left byte for byte
// as the programs print it. Output that cannot be written is a failure.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cp437.h"

namespace {

enum { screenColumns = 80 };

struct Screen {
    int fd;
    bool utf8;
    unsigned column;
};

Screen screen;

size_t appendGlyph(char* out, unsigned char byte)
{
    if (byte < 0x80) {
        out[0] = (char)byte;
        return 1;
    }
    for (const BoxGlyph& glyph : boxGlyphs) {
        if (glyph.cp437 != byte)
            continue;
        if (!screen.utf8) {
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

bool writeAll(const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t put = write(screen.fd, bytes, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        count -= (size_t)put;
    }
    return true;
}

ssize_t writeToScreen(void*, const char* bytes, size_t count)
{
    char out[4 * 64];
    size_t done = 0;
    while (done < count) {
        size_t used = 0;
        size_t chunkEnd = done + 64 < count ? done + 64 : count;
        for (; done < chunkEnd; ++done) {
            if (bytes[done] == '\n') {
                out[used++] = '\n';
                screen.column = 0;
                continue;
            }
            used += appendGlyph(out + used, (unsigned char)bytes[done]);
            if (++screen.column == screenColumns) {
                out[used++] = '\n';
                screen.column = 0;
            }
        }
        if (!writeAll(out, used))
            return 0;
    }
    return (ssize_t)count;
}

// A table or message that never reached its reader must not end in success:
// runs after main returns, before the C library's own flush.
void checkStandardOutput()
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return;
    fprintf(stderr, "%s: cannot write standard output\n", program_invocation_short_name);
    _exit(1);
}

struct StandardOutputSetUp {
    StandardOutputSetUp()
    {
        atexit(checkStandardOutput);
        if (!isatty(STDOUT_FILENO))
            return;
        setlocale(LC_CTYPE, "");
        screen = Screen{STDOUT_FILENO, strcmp(nl_langinfo(CODESET), "UTF-8") == 0, 0};
        cookie_io_functions_t functions = {nullptr, writeToScreen, nullptr, nullptr};
        if (FILE* stream = fopencookie(nullptr, "w", functions))
            stdout = stream;
    }
};

const StandardOutputSetUp standardOutputSetUp;

}  // namespace
