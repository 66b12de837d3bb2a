// The records that interrupt 13h's extended calls exchange with boot code in
// its memory: the disk address packet (42h, 43h, 44h) and the drive
// parameters (48h). Bytes only, read and stored through le.h.
#ifndef MBRTOOLS_TRACE_BIOS_INT13_RECORDS_H
#define MBRTOOLS_TRACE_BIOS_INT13_RECORDS_H

#include <stddef.h>
#include <stdint.h>

struct Int13Packet {
    uint8_t size;  // 10h, or 18h with the flat buffer address
    uint8_t reserved;
    uint8_t count[2];  // sectors to move; answered with the sectors moved
    uint8_t bufferOffset[2];
    uint8_t bufferSegment[2];
    uint8_t lba[8];
    uint8_t flatBuffer[8];  // when the buffer is FFFF:FFFF
};

enum { int13ShortPacket = 0x10 };

static_assert(sizeof(Int13Packet) == 0x18, "the long packet is 24 bytes");
static_assert(offsetof(Int13Packet, count) == 2, "sector count at byte 2");
static_assert(offsetof(Int13Packet, bufferOffset) == 4, "buffer at byte 4");
static_assert(offsetof(Int13Packet, lba) == 8, "first sector at byte 8");
static_assert(offsetof(Int13Packet, flatBuffer) == int13ShortPacket, "flat buffer after the short packet");

struct Int13DriveParameters {
    uint8_t size[2];  // the caller's buffer size in, the size answered out
    uint8_t flags[2];
    uint8_t cylinders[4];
    uint8_t heads[4];
    uint8_t sectorsPerTrack[4];
    uint8_t sectors[8];
    uint8_t bytesPerSector[2];
    uint8_t deviceParameters[4];  // EDD 2.0 on: segment:offset, FFFF:FFFF for none
};

enum { int13ShortDriveParameters = 0x1A };

static_assert(sizeof(Int13DriveParameters) == 0x1E, "the EDD 2.0 table is 30 bytes");
static_assert(offsetof(Int13DriveParameters, sectors) == 16, "sector count at byte 16");
static_assert(offsetof(Int13DriveParameters, deviceParameters) == int13ShortDriveParameters,
              "the device parameter pointer after the EDD 1.1 table");

#endif
