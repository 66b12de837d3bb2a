// Layouts that no tool writes as a test needs them, written byte by byte
// into an image file: an ISO 9660 image's El Torito boot catalog, changes to
// a GUID partition table with its checksums made right again, long names of
// any number of pieces. Each throws when the image cannot be read or
// written. The checksums are computed here, apart from the code under test.
#ifndef MBRTOOLS_TESTS_EFI_FIXTURES_H
#define MBRTOOLS_TESTS_EFI_FIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

// One boot entry of a catalog.
struct ElToritoEntryFields {
    uint8_t platform;      // 00h x86, EFh UEFI
    uint8_t mediaType;     // 0 no emulation, 1 to 3 diskettes, 4 hard disk
    uint16_t sectorCount;  // as the catalog holds it
    uint32_t imageSector;  // in 2048-byte sectors
};

struct IsoLayout {
    uint32_t volumeSectors;  // in 2048-byte sectors
    uint32_t catalogSector;  // in 2048-byte sectors
    // The first is the default entry; each later one a section entry, under
    // a section header of its platform (one header for each run of one
    // platform, the last marked as such).
    std::vector<ElToritoEntryFields> entries;
};

// Writes a primary volume descriptor, an El Torito boot record and the
// set's terminator at 2048-byte sectors 16, 17 and 18, and the catalog.
void writeIsoBootCatalog(const std::string& image, const IsoLayout& layout);

// The catalog's entry index (0 the validation entry, 1 the default entry,
// then headers and section entries in their order) made all zeros.
void blankCatalogEntry(const std::string& image, uint32_t catalogSector, unsigned index);

// A GUID partition table's header sector at lba, as bytes.
std::string readGuidHeader(const std::string& image, uint64_t lba);

// Writes the header sector at lba; with fixChecksum, its checksum made
// right first over the size its header-size field states (when 1 to 512).
void writeGuidHeader(const std::string& image, uint64_t lba, std::string header, bool fixChecksum);

// The header's field at offset set to value, little-endian in width bytes.
void setHeaderField(std::string& header, unsigned offset, uint64_t value, unsigned width);

// The field at offset of entry index (from 0) of the copy whose header lies
// at lba set to value, little-endian in width bytes, then that copy's
// entries' checksum and header's checksum made right.
void setGuidEntryField(const std::string& image, uint64_t headerLba, unsigned index, unsigned offset,
                       uint64_t value, unsigned width);

// Entry index made to span first to last (its fields at 32 and 40), as above.
void setGuidEntrySpan(const std::string& image, uint64_t headerLba, unsigned index, uint64_t first, uint64_t last);

// The entries' checksum of the copy whose header lies at lba made right for
// the entries its header states (count times size bytes), then the header's.
void fixGuidEntriesChecksum(const std::string& image, uint64_t headerLba);

// The offset of the first directory entry from byte `from` of the image
// whose 8.3 name is shortName (11 bytes, blank-padded) and whose attribute is
// no long name's; throws when there is none before byte `to`.
uint64_t findShortEntry(const std::string& image, uint64_t from, uint64_t to, const char shortName[11]);

// Writes `pieces` long-name entries just before the 8.3 entry at
// shortEntry, over what lies there: name, then a NUL and FFFFh padding when
// it is shorter than the pieces hold, with the 8.3 name's checksum and
// ordinals 1 to pieces, the last marked.
void writeLongName(const std::string& image, uint64_t shortEntry, unsigned pieces, const std::u16string& name);

// A chain of `records` extended boot records from sector first of the
// image, two sectors apart, each with a logical partition of its record's
// next sector (system id 83h) and, but for the last, a link to the next
// (05h, placed from first).
void writeExtendedChain(const std::string& image, uint64_t first, unsigned records);

// The CRC-32 of GUID partition tables (zlib's).
uint32_t referenceCrc32(const std::string& bytes);

#endif
