/* The part of the standard I/O header that the DOS programs use. */
#ifndef MBRTOOLS_DOS_STDIO_H
#define MBRTOOLS_DOS_STDIO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Supports literal text and %s, %u, %lu, %d, %X with the flag 0, a width and a
   precision; writes to standard output, each line feed as CR LF. */
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
