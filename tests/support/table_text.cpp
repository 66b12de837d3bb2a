// Code page 437, screen lines and cells for the tests.
#include "table_text.h"

#include <iconv.h>

#include <stdexcept>

#include "sector.h"

// Converts between code page 437 and UTF-8 with iconv, and cuts text into the pieces the tests
// compare. Screen lines are cut before conversion, while one byte is still one character. Text
// that iconv refuses throws.
std::string convertText(const std::string& text, const char* from, const char* to)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == (iconv_t)-1)
        throw std::runtime_error("no converter");
    std::string input = text;
    // Four bytes for each input byte are enough both ways: a code page 437 character takes at most
    // three in UTF-8, and the other direction never grows.
    std::string output(text.size() * 4, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == (size_t)-1)
        throw std::runtime_error("text does not convert");
    output.resize(output.size() - outLeft);
    return output;
}

std::vector<std::string> screenLines(const std::string& cp437)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < cp437.size(); at += 80)
        lines.push_back(cp437ToUtf8(cp437.substr(at, 80)));
    return lines;
}

// The bar takes three bytes in UTF-8, hence bar.size(). The bar that closes one cell opens the
// next, and text outside the outer bars is dropped: │a│b│ gives a and b.
std::vector<std::string> rowCells(const std::string& utf8Row)
{
    const std::string bar = "│";
    std::vector<std::string> cells;
    size_t start = utf8Row.find(bar);
    while (start != std::string::npos) {
        size_t next = utf8Row.find(bar, start + bar.size());
        if (next == std::string::npos)
            break;
        cells.push_back(utf8Row.substr(start + bar.size(), next - start - bar.size()));
        start = next;
    }
    return cells;
}

std::string expectedTable(const std::string& name)
{
    std::string lines = readFile(std::string(MBR_TEST_SOURCE_DIR) + "/expected/" + name + ".txt");
    std::string joined;
    for (char c : lines)
        if (c != '\n')
            joined += c;
    return utf8ToCp437(joined);
}
