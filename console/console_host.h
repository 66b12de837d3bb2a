// The Linux console layer: text in code page 437 shown in the locale's
// character set.
#ifndef MBRTOOLS_CONSOLE_HOST_H
#define MBRTOOLS_CONSOLE_HOST_H

#include <stddef.h>

// Takes the character set from the environment's locale; call once in main.
void setUpConsole();

// Writes one line of code page 437 text to standard output, with a line feed:
// the box-drawing characters as themselves in a UTF-8 locale, as +, - and | in
// any other.
void putConsoleLine(const char* cp437, size_t length);

#endif
