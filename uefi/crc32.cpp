// CRC-32, a table of the 256 byte values made once.
#include "crc32.h"

namespace {

// Fills the byte table at compile time, then runs input through it one byte at a time, keeping the
// state between calls so that data may come in pieces.
struct Crc32Table {
    uint32_t entries[256];
    constexpr Crc32Table() : entries()
    {
        for (uint32_t value = 0; value < 256; ++value) {
            uint32_t crc = value;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            entries[value] = crc;
        }
    }
};

constexpr Crc32Table table;
static_assert(table.entries[1] == 0x77073096u, "the table of the reflected polynomial");

}  // namespace

void Crc32::add(const uint8_t* bytes, size_t count)
{
    // A count of 0 leaves the state as it was, so the checksum of no bytes is 0.
    for (size_t k = 0; k < count; ++k)
        state_ = table.entries[(state_ ^ bytes[k]) & 0xFF] ^ (state_ >> 8);
}
