// A failed run's JSON object.
#include "json_failure.h"

#include <stdio.h>

#include "json_string.h"

void printJsonFailure(const char* disk, const char* reason, int status)
{
    printf("{\"disk\": ");
    if (disk[0] == '\0')
        printf("null");
    else
        putJsonString(disk);
    printf(", \"reason\": ");
    putJsonString(reason);
    printf(", \"status\": %d}\n", status);
}
