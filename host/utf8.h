// Reads text as UTF-8 the strict way (RFC 3629), one character or one invalid
// piece at a time, for output that must be UTF-8 or must show what is not.
#ifndef MBRTOOLS_UTF8_H
#define MBRTOOLS_UTF8_H

#include <stdint.h>

struct Utf8Piece {
    uint32_t codePoint;  // U+FFFD when not valid
    int length;          // bytes taken: the character, or the longest start of one
    bool valid;
};

// The character that starts at text, which ends with a NUL byte. A piece that
// is not valid is one lone byte or the longest start of a character that could
// have been valid (a "maximal subpart"), so that each gives one U+FFFD.
// No overlong form, no surrogate and nothing above U+10FFFF is valid.
Utf8Piece nextUtf8Piece(const unsigned char* text);

#endif
