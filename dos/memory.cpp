// The memory routines that g++ may emit calls to on its own.
#include <stddef.h>

extern "C" void* memset(void* destination, int value, size_t count)
{
    void* at = destination;
    asm volatile("rep stosb" : "+D"(at), "+c"(count) : "a"(value) : "memory");
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count)
{
    void* to = destination;
    asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}
