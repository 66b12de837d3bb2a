// Hand-laid UEFI structures for the tests: El Torito, GUID partition table
// edits, long names.
#include "efi_fixtures.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

namespace {

enum : unsigned { isoSector = 2048 };

std::string readAt(const std::string& image, uint64_t offset, size_t count)
{
    std::string bytes(count, '\0');
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const bool done = fd >= 0 && pread(fd, &bytes[0], count, (off_t)offset) == (ssize_t)count;
    if (fd >= 0)
        close(fd);
    if (!done)
        throw std::runtime_error("cannot read " + image);
    return bytes;
}

void writeAt(const std::string& image, uint64_t offset, const std::string& bytes)
{
    const int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), (off_t)offset) == (ssize_t)bytes.size();
    if (fd >= 0)
        close(fd);
    if (!done)
        throw std::runtime_error("cannot write " + image);
}

void putLe(std::string& bytes, size_t at, uint64_t value, unsigned width)
{
    for (unsigned k = 0; k < width; ++k)
        bytes[at + k] = (char)(value >> (8 * k) & 0xFF);
}

uint64_t getLe(const std::string& bytes, size_t at, unsigned width)
{
    uint64_t value = 0;
    for (unsigned k = 0; k < width; ++k)
        value |= (uint64_t)(uint8_t)bytes[at + k] << (8 * k);
    return value;
}

std::string descriptor(uint8_t type)
{
    std::string bytes(isoSector, '\0');
    bytes[0] = (char)type;
    memcpy(&bytes[1], "CD001", 5);
    bytes[6] = 1;
    return bytes;
}

std::string bootEntry(const ElToritoEntryFields& fields)
{
    std::string entry(32, '\0');
    entry[0] = (char)0x88;
    entry[1] = (char)fields.mediaType;
    putLe(entry, 6, fields.sectorCount, 2);
    putLe(entry, 8, fields.imageSector, 4);
    return entry;
}

}  // namespace

uint32_t referenceCrc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void writeIsoBootCatalog(const std::string& image, const IsoLayout& layout)
{
    std::string primary = descriptor(1);
    putLe(primary, 80, layout.volumeSectors, 4);
    for (int k = 0; k < 4; ++k)  // and big-endian after it
        primary[84 + k] = (char)(layout.volumeSectors >> (8 * (3 - k)) & 0xFF);
    writeAt(image, 16ull * isoSector, primary);
    std::string boot = descriptor(0);
    // The boot system id that marks El Torito's boot record, as its 23 bytes.
    static const uint8_t systemId[23] = {0x45, 0x4C, 0x20, 0x54, 0x4F, 0x52, 0x49, 0x54, 0x4F, 0x20, 0x53, 0x50,
                                         0x45, 0x43, 0x49, 0x46, 0x49, 0x43, 0x41, 0x54, 0x49, 0x4F, 0x4E};
    memcpy(&boot[7], systemId, sizeof systemId);
    putLe(boot, 71, layout.catalogSector, 4);
    writeAt(image, 17ull * isoSector, boot);
    writeAt(image, 18ull * isoSector, descriptor(0xFF));

    std::string catalog(isoSector, '\0');
    std::string validation(32, '\0');
    validation[0] = 1;
    validation[1] = layout.entries.empty() ? 0 : (char)layout.entries[0].platform;
    validation[30] = 0x55;
    validation[31] = (char)0xAA;
    uint16_t sum = 0;
    for (size_t k = 0; k < 32; k += 2)
        sum = (uint16_t)(sum + getLe(validation, k, 2));
    putLe(validation, 28, (uint16_t)(0x10000 - sum), 2);
    std::string entries = validation;
    if (!layout.entries.empty())
        entries += bootEntry(layout.entries[0]);
    for (size_t k = 1; k < layout.entries.size();) {
        size_t run = k;
        while (run < layout.entries.size() && layout.entries[run].platform == layout.entries[k].platform)
            ++run;
        std::string header(32, '\0');
        header[0] = (char)(run == layout.entries.size() ? 0x91 : 0x90);
        header[1] = (char)layout.entries[k].platform;
        putLe(header, 2, run - k, 2);
        entries += header;
        for (; k < run; ++k)
            entries += bootEntry(layout.entries[k]);
    }
    catalog.replace(0, entries.size(), entries);
    writeAt(image, (uint64_t)layout.catalogSector * isoSector, catalog);
}

void blankCatalogEntry(const std::string& image, uint32_t catalogSector, unsigned index)
{
    writeAt(image, (uint64_t)catalogSector * isoSector + 32ull * index, std::string(32, '\0'));
}

std::string readGuidHeader(const std::string& image, uint64_t lba) { return readAt(image, lba * 512, 512); }

void setHeaderField(std::string& header, unsigned offset, uint64_t value, unsigned width)
{
    putLe(header, offset, value, width);
}

void writeGuidHeader(const std::string& image, uint64_t lba, std::string header, bool fixChecksum)
{
    const uint64_t size = getLe(header, 12, 4);
    if (fixChecksum && size >= 1 && size <= 512) {
        putLe(header, 16, 0, 4);
        putLe(header, 16, referenceCrc32(header.substr(0, size)), 4);
    }
    writeAt(image, lba * 512, header);
}

void setGuidEntryField(const std::string& image, uint64_t headerLba, unsigned index, unsigned offset,
                       uint64_t value, unsigned width)
{
    std::string header = readGuidHeader(image, headerLba);
    const uint64_t entriesLba = getLe(header, 72, 8), count = getLe(header, 80, 4), size = getLe(header, 84, 4);
    std::string entries = readAt(image, entriesLba * 512, count * size);
    putLe(entries, index * size + offset, value, width);
    writeAt(image, entriesLba * 512, entries);
    putLe(header, 88, referenceCrc32(entries), 4);
    writeGuidHeader(image, headerLba, header, true);
}

void setGuidEntrySpan(const std::string& image, uint64_t headerLba, unsigned index, uint64_t first, uint64_t last)
{
    setGuidEntryField(image, headerLba, index, 32, first, 8);
    setGuidEntryField(image, headerLba, index, 40, last, 8);
}

void fixGuidEntriesChecksum(const std::string& image, uint64_t headerLba)
{
    std::string header = readGuidHeader(image, headerLba);
    const uint64_t entriesLba = getLe(header, 72, 8), count = getLe(header, 80, 4), size = getLe(header, 84, 4);
    putLe(header, 88, referenceCrc32(readAt(image, entriesLba * 512, count * size)), 4);
    writeGuidHeader(image, headerLba, header, true);
}

void writeExtendedChain(const std::string& image, uint64_t first, unsigned records)
{
    for (unsigned k = 0; k < records; ++k) {
        std::string table(66, '\0');
        table[4] = (char)0x83;
        putLe(table, 8, 1, 4);
        putLe(table, 12, 1, 4);
        if (k + 1 < records) {
            table[16 + 4] = 0x05;
            putLe(table, 16 + 8, 2 * (k + 1), 4);
            putLe(table, 16 + 12, 2, 4);
        }
        table[64] = 0x55;
        table[65] = (char)0xAA;
        writeAt(image, (first + 2 * k) * 512 + 446, table);
    }
}

uint64_t findShortEntry(const std::string& image, uint64_t from, uint64_t to, const char shortName[11])
{
    const std::string bytes = readAt(image, from, to - from);
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (memcmp(&bytes[at], shortName, 11) == 0 && bytes[at + 11] != 0x0F)
            return from + at;
    throw std::runtime_error(std::string("no entry ") + std::string(shortName, 11) + " in " + image);
}

void writeLongName(const std::string& image, uint64_t shortEntry, unsigned pieces, const std::u16string& name)
{
    const std::string shortName = readAt(image, shortEntry, 11);
    uint8_t checksum = 0;
    for (unsigned char c : shortName)
        checksum = (uint8_t)(((checksum & 1) ? 0x80 : 0) + (checksum >> 1) + c);
    std::u16string text = name;
    if (text.size() < pieces * 13u)
        text += u'\0';
    text.resize(pieces * 13u, (char16_t)0xFFFF);
    static const unsigned places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::string entries;
    for (unsigned ordinal = pieces; ordinal >= 1; --ordinal) {
        std::string piece(32, '\0');
        piece[0] = (char)(ordinal | (ordinal == pieces ? 0x40 : 0));
        piece[11] = 0x0F;
        piece[13] = (char)checksum;
        for (unsigned k = 0; k < 13; ++k)
            putLe(piece, places[k], text[(ordinal - 1) * 13 + k], 2);
        entries += piece;
    }
    writeAt(image, shortEntry - 32ull * pieces, entries);
}
