// Reads and writes that go on where the kernel stopped: a transfer the kernel
// hands back in pieces, or interrupts before any byte moved, continues; an
// error or the end of the file ends it. For the Linux build.
#ifndef MBRTOOLS_WHOLE_IO_H
#define MBRTOOLS_WHOLE_IO_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

// The bytes read at offset: count when all came, fewer at the end of the
// file; -1 with errno on an error.
inline ssize_t preadWhole(int fd, void* into, size_t count, uint64_t offset)
{
    uint8_t* bytes = static_cast<uint8_t*>(into);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, bytes + done, count - done, (off_t)(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += (size_t)got;
    }
    return (ssize_t)done;
}

// The bytes written at offset: count when all went, fewer when the device
// took no more; -1 with errno on an error.
inline ssize_t pwriteWhole(int fd, const void* from, size_t count, uint64_t offset)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(from);
    size_t done = 0;
    while (done < count) {
        const ssize_t put = pwrite(fd, bytes + done, count - done, (off_t)(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return -1;
        if (put == 0)
            break;
        done += (size_t)put;
    }
    return (ssize_t)done;
}

#endif
