// The boot images of an ISO 9660 image's El Torito boot catalog, and whether
// it also starts a UDF file system, as EDK2's partition driver (OVMF's) reads
// them on a device of 512-byte sectors, such as a disk that an ISO image was
// copied onto: the volume descriptors from byte 32768 on, 2048 bytes each,
// the catalog of each El Torito boot record, and of the catalog only its
// first 512 bytes (one sector: the validation entry and 15 more).
#ifndef MBRTOOLS_EL_TORITO_H
#define MBRTOOLS_EL_TORITO_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "partition_reader.h"

// The boot system id that marks El Torito's boot record: the 23 letters the
// format names itself by ("EL TORITO S..."), kept as bytes.
constexpr char elToritoSystemId[] = "\x45\x4C\x20\x54\x4F\x52\x49\x54\x4F\x20\x53\x50\x45\x43\x49\x46\x49\x43"
                                    "\x41\x54\x49\x4F\x4E";
static_assert(sizeof elToritoSystemId - 1 == 23, "the boot system id is 23 letters");

// The records as they lie on disk, every field bytes.
struct IsoBootRecord {  // the first bytes of a volume descriptor of type 0
    uint8_t type;
    uint8_t id[5];  // "CD001"
    uint8_t version;
    uint8_t bootSystemId[32];  // elToritoSystemId, then zeros
    uint8_t unused[32];
    uint8_t catalogSector[4];  // in 2048-byte sectors
};

struct IsoPrimaryVolume {  // the first bytes of a volume descriptor of type 1
    uint8_t type;
    uint8_t id[5];
    uint8_t version;
    uint8_t unused;
    uint8_t systemId[32];
    uint8_t volumeId[32];
    uint8_t unused2[8];
    uint8_t volumeSectors[8];  // in 2048-byte sectors, little-endian then big-endian
};

struct ElToritoValidationEntry {  // the catalog's first entry
    uint8_t headerId;  // 01h
    uint8_t platform;  // of the default entry: 00h x86, EFh UEFI
    uint8_t reserved[2];
    uint8_t manufacturer[24];
    uint8_t checksum[2];  // the catalog's 16 words add up to 0
    uint8_t key[2];       // 55h AAh
};

struct ElToritoBootEntry {  // the default entry, and each section entry
    uint8_t indicator;  // 88h: bootable
    uint8_t mediaType;  // its low 4 bits: 0 no emulation, 1 to 3 diskettes, 4 hard disk
    uint8_t loadSegment[2];
    uint8_t systemType;
    uint8_t reserved;
    uint8_t sectorCount[2];  // in 512-byte sectors, but see elToritoImageSectors
    uint8_t imageSector[4];  // in 2048-byte sectors
    uint8_t unused[20];
};

struct ElToritoSectionHeader {
    uint8_t headerId;  // 90h, 91h for the last
    uint8_t platform;  // of the section entries that follow
    uint8_t entries[2];
    uint8_t id[28];
};

static_assert(offsetof(IsoBootRecord, bootSystemId) == 7, "the boot system id at byte 7");
static_assert(offsetof(IsoBootRecord, catalogSector) == 71, "the catalog's sector at byte 71");
static_assert(offsetof(IsoPrimaryVolume, volumeSectors) == 80, "the volume's size at byte 80");
static_assert(sizeof(ElToritoValidationEntry) == 32, "a catalog entry is 32 bytes");
static_assert(offsetof(ElToritoValidationEntry, checksum) == 28, "the checksum at entry byte 28");
static_assert(sizeof(ElToritoBootEntry) == 32, "a catalog entry is 32 bytes");
static_assert(offsetof(ElToritoBootEntry, sectorCount) == 6, "the sector count at entry byte 6");
static_assert(offsetof(ElToritoBootEntry, imageSector) == 8, "the image's sector at entry byte 8");
static_assert(sizeof(ElToritoSectionHeader) == 32, "a catalog entry is 32 bytes");

enum : uint8_t {
    isoBootRecordType = 0x00,
    isoPrimaryVolumeType = 0x01,
    isoTerminatorType = 0xFF,
    elToritoHeaderId = 0x01,
    elToritoBootable = 0x88,
    elToritoSectionHeaderId = 0x90,
    elToritoLastSectionHeaderId = 0x91,
    elToritoEfiPlatform = 0xEF,
};

enum : unsigned {
    isoSectorBytes = 2048,
    isoFirstDescriptor = 16,  // the volume descriptors start at 2048-byte sector 16, byte 32768
    isoDiskSectors = isoSectorBytes / DiskReader::bytesPerSector,
    // The firmware reads the catalog one device sector at a time: on a disk
    // of 512-byte sectors, the validation entry and 15 more.
    elToritoEntriesRead = DiskReader::bytesPerSector / sizeof(ElToritoBootEntry),
    // More volume descriptors than an ISO image has (four or five): the
    // walk stops there, undecided.
    maxVolumeDescriptors = 64,
};

struct ElToritoImage {
    int bootEntry;  // the firmware's number for it: 0 for the default entry, then 1, 2, ... in the catalog's order
    uint64_t firstLba;     // from the device's first sector, in 512-byte sectors
    uint64_t sectorCount;  // as the firmware sizes the image's device
    uint8_t platform;      // of its section (or of the default entry): EFh for UEFI
};

enum class IsoState {
    absent,    // no El Torito boot image and no UDF volume: the firmware tries the boot record next
    found,     // boot images, or a UDF volume, or both
    unread,    // a bound was spent, or a sector could not be read
};

struct IsoImage {
    IsoState state = IsoState::absent;
    std::vector<ElToritoImage> images;
    // A UDF volume recognition sequence follows the descriptors: the
    // firmware makes a device of the UDF volume too, whose files this view
    // does not read.
    bool udf = false;
    // A descriptor could not be read, past the device's end, after boot
    // images were found: the firmware keeps their devices but tries the
    // boot record all the same.
    bool failedAfterImages = false;
};

// The El Torito boot images of the device, and whether it starts a UDF
// volume, as the firmware reads them.
IsoImage readIsoImage(PartitionReader& device);

#endif
