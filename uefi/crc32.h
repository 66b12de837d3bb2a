// The CRC-32 that the GUID partition table's checksums use (as zlib's, the
// polynomial EDB88320h reflected).
#ifndef MBRTOOLS_CRC32_H
#define MBRTOOLS_CRC32_H

#include <stddef.h>
#include <stdint.h>

class Crc32 {
public:
    void add(const uint8_t* bytes, size_t count);
    uint32_t value() const { return ~state_; }

private:
    uint32_t state_ = 0xFFFFFFFFu;
};

inline uint32_t crc32Of(const uint8_t* bytes, size_t count)
{
    Crc32 crc;
    crc.add(bytes, count);
    return crc.value();
}

#endif
