// printf for the DOS programs: the conversions their messages and table use,
// written to standard output through DOS, each line feed as CR LF as a DOS C
// run-time writes a text-mode stream.
#include <stdarg.h>
#include <stdio.h>

#include "dos_write.h"

namespace {

// Formats text into DOS writes of at most 128 bytes. printf walks the format, gathers flag, width
// and precision into a Conversion, and passes the argument to putText or putNumber, which pad it
// and emit it through one Output. That Output lives for a single call and holds characters back
// until its buffer is full or it is destroyed, so the last of them reach DOS as printf returns.
class Output {
public:
    ~Output() { flush(); }

    void put(char character)
    {
        // The CR goes straight to store, so count_ leaves it out: "ok" and a line feed send four
        // bytes but count as three.
        if (character == '\n')
            store('\r');
        store(character);
        ++count_;
    }

    void repeat(char character, int times)
    {
        for (; times > 0; --times)
            put(character);
    }

    int count() const { return count_; }

private:
    void store(char character)
    {
        if (used_ == sizeof buffer_)
            flush();
        buffer_[used_++] = character;
    }

    void flush()
    {
        if (used_ > 0)
            dosWrite(standardOutput, buffer_, used_);
        used_ = 0;
    }

    char buffer_[128];
    unsigned used_ = 0;
    int count_ = 0;
};

struct Conversion {
    bool zeroPad = false;
    int width = 0;
    // Negative means that no precision was given; 0 is a real limit, and "%.0s" prints no text.
    int precision = -1;
};

void putText(Output& out, const Conversion& conversion, const char* text)
{
    int length = 0;
    while (text[length] != '\0' && (conversion.precision < 0 || length < conversion.precision))
        ++length;
    out.repeat(' ', conversion.width - length);
    for (int i = 0; i < length; ++i)
        out.put(text[i]);
}

void putNumber(Output& out, const Conversion& conversion, unsigned long value, unsigned base,
               bool negative)
{
    char digits[12];
    int length = 0;
    // The body runs at least once, so that 0 gets its one digit. Digits come out lowest first: 42
    // is stored as 2, 4 and printed from the end.
    do {
        digits[length++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0);
    // The sign takes one place of the width. For -42 and width 5 the padding is 5 - 2 - 1 = 2:
    // spaces go before the sign, zeros after it, giving "-0042".
    int padding = conversion.width - length - (negative ? 1 : 0);
    if (!conversion.zeroPad)
        out.repeat(' ', padding);
    if (negative)
        out.put('-');
    if (conversion.zeroPad)
        out.repeat('0', padding);
    while (length > 0)
        out.put(digits[--length]);
}

int readDecimal(const char*& format)
{
    int value = 0;
    while (*format >= '0' && *format <= '9')
        value = value * 10 + (*format++ - '0');
    return value;
}

}  // namespace

extern "C" int printf(const char* format, ...)
{
    Output out;
    va_list arguments;
    va_start(arguments, format);
    while (*format != '\0') {
        if (*format != '%') {
            out.put(*format++);
            continue;
        }
        ++format;
        Conversion conversion;
        if (*format == '0') {
            conversion.zeroPad = true;
            ++format;
        }
        conversion.width = readDecimal(format);
        if (*format == '.') {
            ++format;
            conversion.precision = readDecimal(format);
        }
        bool isLong = *format == 'l';
        if (isLong)
            ++format;
        switch (*format) {
        case 's':
            putText(out, conversion, va_arg(arguments, const char*));
            break;
        case 'u':
            putNumber(out, conversion,
                      isLong ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned),
                      10, false);
            break;
        case 'X':
            putNumber(out, conversion,
                      isLong ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned),
                      16, false);
            break;
        case 'd': {
            long value = isLong ? va_arg(arguments, long) : va_arg(arguments, int);
            // Negating as unsigned also gives the most negative long its magnitude, which a signed
            // negation could not hold.
            unsigned long magnitude =
                value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
            putNumber(out, conversion, magnitude, 10, value < 0);
            break;
        }
        case '%':
            out.put('%');
            break;
        default:  // not supported: shown as written
            // The character at format stays unread, so the loop prints it next as ordinary text,
            // or stops if the format ends there.
            out.put('%');
            continue;
        }
        ++format;
    }
    va_end(arguments);
    return out.count();
}
