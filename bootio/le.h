// Little-endian 16-, 32- and 64-bit values in byte arrays: the on-disk records
// and the emulated PC's memory, read and stored a byte at a time.
#ifndef MBRTOOLS_LE_H
#define MBRTOOLS_LE_H

#include <stdint.h>

// Each byte is widened before the shift, so no value passes through int.
inline uint16_t le16(const uint8_t* bytes) { return (uint16_t)(bytes[0] | (uint16_t)bytes[1] << 8); }

inline uint32_t le32(const uint8_t* bytes) { return (uint32_t)le16(bytes) | (uint32_t)le16(bytes + 2) << 16; }

inline uint64_t le64(const uint8_t* bytes) { return (uint64_t)le32(bytes) | (uint64_t)le32(bytes + 4) << 32; }

inline void putLe16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = (uint8_t)value;
    bytes[1] = (uint8_t)(value >> 8);
}

inline void putLe32(uint8_t* bytes, uint32_t value)
{
    putLe16(bytes, (uint16_t)value);
    putLe16(bytes + 2, (uint16_t)(value >> 16));
}

inline void putLe64(uint8_t* bytes, uint64_t value)
{
    putLe32(bytes, (uint32_t)value);
    putLe32(bytes + 4, (uint32_t)(value >> 32));
}

#endif
