// File names and arguments made safe for a message on standard error, quoted
// and escaped as the GNU core utilities quote them, so that a name cannot
// forge a line or hide what it holds.
#ifndef MBRTOOLS_QUOTED_NAME_H
#define MBRTOOLS_QUOTED_NAME_H

#include <stddef.h>

enum class Quoting {
    whenNeeded,  // a plain name as it is (ls --quoting-style=shell-escape)
    always,      // in quotes even when plain (--quoting-style=shell-escape-always)
};

// Writes name into text (at most size bytes, always ended with a NUL), as the
// shell would read it back: in single quotes, with control characters and
// bytes that are not UTF-8 as $'\n' or $'\377' pieces (and, unlike ls, the
// bidirectional controls too); a name whose only
// trouble is a single quote goes in double quotes. Returns the length of the
// whole quoted name, which may exceed what fitted, as snprintf does.
size_t quoteName(const char* name, Quoting quoting, char* text, size_t size);

// A buffer that holds the quoted form of any path up to the system's limit.
struct QuotedName {
    // At worst five bytes for one (an escaped byte between plain ones), and quotes.
    char text[5 * 4096 + 8];
    QuotedName(const char* name, Quoting quoting = Quoting::whenNeeded)
    {
        quoteName(name, quoting, text, sizeof text);
    }
};

#endif
