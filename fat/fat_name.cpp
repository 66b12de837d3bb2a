// The firmware's rules for FAT names.
#include "fat_name.h"

#include <string.h>

namespace {

// F7h and D7h, the division and multiplication signs, lie inside the letter ranges but have no
// case. FFh and DFh stay outside, as neither has its other case 20h away.
bool isLatin1Lower(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
bool isLatin1Upper(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }

char16_t firmwareLowerCase(char16_t c) { return isLatin1Upper(c) ? (char16_t)(c + 0x20) : c; }

// Characters that an 8.3 name may hold as they are (upper-cased).
bool validInShortName(char16_t c)
{
    static const char others[] = "0123456789\\._^$~!#%&-{}()@`'";
    // strchr also finds the string's ending NUL, so 0 has to be ruled out first. The limit of 80h
    // keeps the cast to char from folding a larger character onto a listed one.
    return isLatin1Lower(c) || isLatin1Upper(c) || (c < 0x80 && c != 0 && strchr(others, (char)c));
}

// One part of an 8.3 name as text: trailing blanks dropped, up to a NUL byte.
FatString part(const uint8_t* bytes, int length, bool lowerCase)
{
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    FatString text;
    for (int k = 0; k < length && bytes[k] != 0; ++k)
        text += lowerCase ? firmwareLowerCase(bytes[k]) : (char16_t)bytes[k];
    return text;
}

// Copies up to room characters of text into key, skipping dots and blanks,
// upper-cased; true when a character had no place in an 8.3 name.
bool fillKey(const char16_t* text, size_t room, uint8_t* key)
{
    bool special = false;
    // Only characters written use up room. Key bytes that are not reached keep the blanks the
    // caller put there.
    for (; *text != 0 && room != 0; ++text) {
        if (*text == '.' || *text == ' ')
            continue;
        if (*text < 0x100 && validInShortName(*text)) {
            *key++ = (uint8_t)firmwareUpperCase(*text);
        } else {
            *key++ = '_';
            special = true;
        }
        --room;
    }
    return special;
}

}  // namespace

uint8_t shortNameChecksum(const uint8_t name[11])
{
    uint8_t sum = 0;
    for (int k = 0; k < 11; ++k)
        sum = (uint8_t)(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name[k]);
    return sum;
}

FatString shortNameText(const uint8_t name[11], uint8_t caseFlags)
{
    FatString text = part(name, 8, (caseFlags & 0x08) != 0);
    const FatString extension = part(name + 8, 3, (caseFlags & 0x10) != 0);
    if (!extension.empty())
        text += u'.' + extension;
    return text;
}

char16_t firmwareUpperCase(char16_t c) { return isLatin1Lower(c) ? (char16_t)(c - 0x20) : c; }

bool sameNameIgnoringCase(const FatString& a, const FatString& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (firmwareUpperCase(a[k]) != firmwareUpperCase(b[k]))
            return false;
    return true;
}

bool shortNameKey(const FatString& name, uint8_t key[11])
{
    memset(key, ' ', 11);
    // The last dot divides the name: "grubx64.efi" has a base of 7 and an extension of 3, and its
    // key is "GRUBX64 EFI". Without a dot the extension starts at the name's end and is empty.
    const size_t dot = name.rfind(u'.');
    const size_t baseLength = dot == FatString::npos ? name.size() : dot;
    const size_t extensionStart = dot == FatString::npos ? name.size() : dot + 1;
    const size_t extensionLength = name.size() - extensionStart;
    bool possible = baseLength > 0 && baseLength <= 8 && extensionLength <= 3;
    // fillKey skips dots and blanks, so "a b.txt" gets the same key as "ab.txt". Refusing such
    // names here keeps them from matching another file's 8.3 name.
    for (size_t k = 0; k < name.size(); ++k)
        if ((name[k] == '.' || name[k] == ' ') && k != dot)
            possible = false;
    // Each part is cut to its room, as a name that is no 8.3 name still gets a key.
    const FatString base = name.substr(0, baseLength);
    const FatString extension = name.substr(extensionStart);
    if (fillKey(base.c_str(), 8, key) || fillKey(extension.c_str(), 3, key + 8))
        possible = false;
    return possible;
}

FatString fatString(const char* ascii)
{
    FatString text;
    // The step through unsigned char keeps a byte above 7Fh from being sign-extended where char is
    // signed: E9h stays 00E9h.
    for (; *ascii; ++ascii)
        text += (char16_t)(unsigned char)*ascii;
    return text;
}

namespace {

bool unsafeForDisplay(uint32_t c)
{
    // displayName joins surrogate pairs before it asks, so a value from D800h to DFFFh here is a
    // half without its partner.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF);
}

void appendUtf8(std::string& text, uint32_t c)
{
    if (c < 0x80) {
        text += (char)c;
    } else if (c < 0x800) {
        // The shift binds tighter than the OR: E9h gives C0h | 3 = C3h, then 80h | 29h = A9h.
        text += (char)(0xC0 | c >> 6);
        text += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += (char)(0xE0 | c >> 12);
        text += (char)(0x80 | (c >> 6 & 0x3F));
        text += (char)(0x80 | (c & 0x3F));
    } else {
        text += (char)(0xF0 | c >> 18);
        text += (char)(0x80 | (c >> 12 & 0x3F));
        text += (char)(0x80 | (c >> 6 & 0x3F));
        text += (char)(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string displayName(const FatString& name)
{
    std::string text;
    for (size_t k = 0; k < name.size(); ++k) {
        // The pair D83Dh DE00h becomes 10000h + (3Dh << 10) + 200h = 1F600h, and the ++k steps
        // over its second half.
        uint32_t c = name[k];
        // A surrogate pair is one character; a lone half is none.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < name.size() && name[k + 1] >= 0xDC00 && name[k + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++k] - 0xDC00u);
        if (unsafeForDisplay(c))
            text += '?';
        else
            appendUtf8(text, c);
    }
    return text;
}
