// Writes the hand-laid layouts of tests/support/efi_fixtures.h into an image
// file, for the boot test under UEFI, which makes its disks in the shell.
// Usage:
//   efi_fixture iso IMAGE VOLUME_SECTORS CATALOG_SECTOR PLATFORM:MEDIA:COUNT:SECTOR...
//   efi_fixture blank-entry IMAGE CATALOG_SECTOR INDEX
//   efi_fixture gpt-field IMAGE LBA OFFSET WIDTH VALUE [keep-checksum]
//   efi_fixture gpt-span IMAGE LBA INDEX FIRST LAST
//   efi_fixture gpt-entry-field IMAGE LBA INDEX OFFSET WIDTH VALUE
//   efi_fixture gpt-entries-checksum IMAGE LBA
//   efi_fixture long-name IMAGE FROM_BYTE TO_BYTE SHORT_NAME PIECES NAME
// Numbers may be decimal or 0x-hexadecimal; SHORT_NAME is the 11 bytes of an
// 8.3 entry ("AAAAAA~1EFI"); NAME is ASCII.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdexcept>
#include <string>

#include "efi_fixtures.h"

namespace {

uint64_t number(const char* text)
{
    char* end = nullptr;
    const unsigned long long value = strtoull(text, &end, 0);
    if (end == text || *end != '\0')
        throw std::runtime_error(std::string("not a number: ") + text);
    return value;
}

int usage()
{
    fprintf(stderr, "efi_fixture: usage: efi_fixture "
                    "iso|blank-entry|gpt-field|gpt-span|gpt-entry-field|gpt-entries-checksum|long-name IMAGE ...\n");
    return 2;
}

int run(int argc, char** argv)
{
    const std::string command = argv[1], image = argv[2];
    if (command == "iso" && argc >= 5) {
        IsoLayout layout = {(uint32_t)number(argv[3]), (uint32_t)number(argv[4]), {}};
        for (int k = 5; k < argc; ++k) {
            unsigned platform, media, count, sector;
            if (sscanf(argv[k], "%i:%i:%i:%i", &platform, &media, &count, &sector) != 4)
                return usage();
            layout.entries.push_back({(uint8_t)platform, (uint8_t)media, (uint16_t)count, sector});
        }
        writeIsoBootCatalog(image, layout);
    } else if (command == "blank-entry" && argc == 5) {
        blankCatalogEntry(image, (uint32_t)number(argv[3]), (unsigned)number(argv[4]));
    } else if (command == "gpt-field" && (argc == 7 || (argc == 8 && strcmp(argv[7], "keep-checksum") == 0))) {
        const uint64_t lba = number(argv[3]);
        std::string header = readGuidHeader(image, lba);
        setHeaderField(header, (unsigned)number(argv[4]), number(argv[6]), (unsigned)number(argv[5]));
        writeGuidHeader(image, lba, header, argc == 7);
    } else if (command == "gpt-span" && argc == 7) {
        setGuidEntrySpan(image, number(argv[3]), (unsigned)number(argv[4]), number(argv[5]), number(argv[6]));
    } else if (command == "gpt-entry-field" && argc == 8) {
        setGuidEntryField(image, number(argv[3]), (unsigned)number(argv[4]), (unsigned)number(argv[5]),
                          number(argv[7]), (unsigned)number(argv[6]));
    } else if (command == "gpt-entries-checksum" && argc == 4) {
        fixGuidEntriesChecksum(image, number(argv[3]));
    } else if (command == "long-name" && argc == 8 && strlen(argv[5]) == 11) {
        const uint64_t entry = findShortEntry(image, number(argv[3]), number(argv[4]), argv[5]);
        std::u16string name;
        for (const char* c = argv[7]; *c; ++c)
            name += (char16_t)(unsigned char)*c;
        writeLongName(image, entry, (unsigned)number(argv[6]), name);
    } else {
        return usage();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        fprintf(stderr, "efi_fixture: %s\n", error.what());
        return 1;
    }
}
