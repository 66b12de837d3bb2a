// JSON strings on standard output.
#include "json_string.h"

#include <stdio.h>

void putJsonString(const char* text)
{
    putchar('"');
    for (const unsigned char* at = (const unsigned char*)text; *at != '\0'; ++at) {
        if (*at == '"' || *at == '\\')
            printf("\\%c", *at);
        else if (*at < 0x20 || *at == 0x7F)
            printf("\\u%04x", *at);
        else if (*at < 0x80)
            putchar(*at);
        else {
            // JSON text is UTF-8: a byte that does not start a whole UTF-8
            // character of a path is shown as the replacement character.
            int length = *at >= 0xF0 && *at <= 0xF4 ? 4 : *at >= 0xE0 ? 3 : *at >= 0xC2 ? 2 : 0;
            int valid = length;
            for (int i = 1; i < length && valid; ++i)
                if ((at[i] & 0xC0) != 0x80)
                    valid = 0;
            if (!valid) {
                printf("\\ufffd");
                continue;
            }
            fwrite(at, 1, (size_t)length, stdout);
            at += length - 1;
        }
    }
    putchar('"');
}
