// The command tail of a DOS program, as DOS leaves it in the program segment
// prefix: a length byte at 80h, then the text, ending in CR. The program owns
// that memory, so each parameter is cut off in place.
#include "command_line.h"

#include <stdio.h>

extern "C" char commandTail[128];  // placed at 80h by the linker script

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

int dosCommandLine(const char* usage)
{
    unsigned length = (unsigned char)commandTail[0];
    char* at = commandTail + 1;
    at[length < 126 ? length : 126] = '\0';
    bool usageAsked = false;
    for (;;) {
        while (isBlank(*at))
            ++at;
        if (*at == '\0' || *at == '\r')
            break;
        char* parameter = at;
        while (*at != '\0' && *at != '\r' && !isBlank(*at))
            ++at;
        char following = *at;
        *at = '\0';
        if (parameter[0] != '/' || parameter[1] != '?' || parameter[2] != '\0') {
            printf("Invalid parameter - %s\n", parameter);
            return 1;
        }
        *at = following;
        usageAsked = true;
    }
    if (!usageAsked)
        return -1;
    printf("%s", usage);
    return 0;
}
