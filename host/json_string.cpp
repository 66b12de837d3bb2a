// JSON strings on standard output.
#include "json_string.h"

#include <stdio.h>

#include "utf8.h"

// JSON text is UTF-8: each piece of a path that is not a whole UTF-8
// character becomes U+FFFD, as a strict decoder would read it.
void putJsonString(const char* text)
{
    putchar('"');
    for (const unsigned char* at = (const unsigned char*)text; *at != '\0';) {
        Utf8Piece piece = nextUtf8Piece(at);
        if (*at == '"' || *at == '\\')
            printf("\\%c", *at);
        else if (*at < 0x20 || *at == 0x7F)
            printf("\\u%04x", *at);
        else if (!piece.valid)
            printf("\\ufffd");
        else
            fwrite(at, 1, (size_t)piece.length, stdout);
        at += piece.length;
    }
    putchar('"');
}

void putHexId(unsigned systemId) { printf("\"%x\"", systemId); }
