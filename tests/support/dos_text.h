// Text as the DOS programs print it: each line feed after a carriage return.
#ifndef MBRTOOLS_TESTS_DOS_TEXT_H
#define MBRTOOLS_TESTS_DOS_TEXT_H

#include <string>

inline std::string crlf(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

#endif
