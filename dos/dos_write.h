// The one DOS call the run-time makes besides the program's exit.
#ifndef MBRTOOLS_DOS_WRITE_H
#define MBRTOOLS_DOS_WRITE_H

#if !defined(__i386__) || defined(__x86_64__)
#error "the DOS run-time is real-mode code: build it with g++ -m16"
#endif

enum { standardOutput = 1 };

// DOS function 40h: writes count bytes to a handle.
inline void dosWrite(int handle, const char* bytes, unsigned count)
{
    unsigned short ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(handle), "c"(count), "d"(bytes)
                 : "cc", "memory");
}

#endif
