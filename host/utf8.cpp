// Strict UTF-8 decoding: the ranges of RFC 3629, table 3-7 of Unicode.
#include "utf8.h"

Utf8Piece nextUtf8Piece(const unsigned char* text)
{
    const unsigned lead = text[0];
    if (lead < 0x80)
        return Utf8Piece{lead, 1, true};
    int following;
    uint32_t codePoint;
    // The second byte's range shuts out overlong forms (after E0h, F0h),
    // surrogates (after EDh) and values above U+10FFFF (after F4h).
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return Utf8Piece{0xFFFD, 1, false};
    }
    for (int i = 1; i <= following; ++i) {
        const unsigned next = text[i];
        if (next < low || next > high)
            return Utf8Piece{0xFFFD, i, false};
        codePoint = codePoint << 6 | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return Utf8Piece{codePoint, following + 1, true};
}
