// The table of known boot codes. Debian's own codes are named by a hash of
// their bytes as Debian 12 ships them, their variable fields masked; other
// systems' codes by the short signatures that Boot Info Script publishes for
// them (the DOS code's also by its published test for exactly 80h), and no
// more of their bytes.
#include "rule/known_boot_codes.h"

#include <string.h>

#include "pc/fnv_hash.h"

namespace {

// What the tools that install each code write into it besides the code.
constexpr ByteRange altmbrPartition = {439, 440};            // the partition to boot, 1..4
constexpr ByteRange isohybridBootLba = {432, 440};           // isolinux.bin's sector, set by isohybrid
constexpr ByteRange installMbrSettings = {431, 440};         // install-mbr's drive, partition, time-out, keys
constexpr ByteRange grubParameterBlock = {0x03, 0x5A};       // a file system's BPB, kept by grub-bios-setup
constexpr ByteRange grubCoreAddress = {0x5C, 0x68};          // core image sector, boot drive, drive check
constexpr ByteRange grubHybridCoreSector = {432, 440};       // the hybrid code's core image sector, as
                                                             // grub-mkrescue has xorriso write it

// The rules are those measured on a disk of one partition; the hybrid ISO's
// code loads isolinux.bin from a sector of its own and never a partition.
// xorriso and isohybrid write isolinux's hybrid codes alike: the 432 bytes
// as shipped, then isolinux.bin's sector.
constexpr KnownBootCode knownCodes[] = {
    // Debian 12: syslinux-common, isolinux (6.04~git20190206), mbr (1.2.1), grub-pc-bin (2.06).
    {"syslinux mbr.bin", BootRule::bit7, 0xb3c619c5bfd7b6efull, {}, {}},
    {"syslinux mbr_c.bin", BootRule::bit7, 0x4715e3f835aef92bull, {}, {}},
    {"syslinux mbr_f.bin", BootRule::bit7, 0x4f42763369e6eb0bull, {}, {}},
    {"syslinux altmbr.bin", BootRule::ignoresIndicator, 0x48fd5695e82a9584ull, {altmbrPartition}, {}},
    {"syslinux altmbr_c.bin", BootRule::ignoresIndicator, 0x5af4f5a2164697b8ull, {altmbrPartition}, {}},
    {"syslinux altmbr_f.bin", BootRule::ignoresIndicator, 0xea5100b5037d0bf0ull, {altmbrPartition}, {}},
    {"syslinux gptmbr.bin", BootRule::ignoresIndicator, 0x32b78b053ef904adull, {}, {}},
    {"syslinux gptmbr_c.bin", BootRule::ignoresIndicator, 0xfeb91f60c7b42779ull, {}, {}},
    {"syslinux gptmbr_f.bin", BootRule::ignoresIndicator, 0x6985712a173253e9ull, {}, {}},
    {"isolinux isohdpfx.bin", BootRule::startsNothing, 0xa595e023387cd17dull, {isohybridBootLba}, {}},
    {"isolinux isohdppx.bin", BootRule::startsNothing, 0xcad9bff9ad39bb68ull, {isohybridBootLba}, {}},
    {"isolinux isohdpfx_c.bin", BootRule::startsNothing, 0xb0356d0dfb464a89ull, {isohybridBootLba}, {}},
    {"isolinux isohdpfx_f.bin", BootRule::startsNothing, 0x8e1f9ea3e644625full, {isohybridBootLba}, {}},
    {"isolinux isohdppx_c.bin", BootRule::startsNothing, 0x0d7c98d8318b23fcull, {isohybridBootLba}, {}},
    {"isolinux isohdppx_f.bin", BootRule::startsNothing, 0x9ffbe6a5fb77be26ull, {isohybridBootLba}, {}},
    {"install-mbr (mbr package)", BootRule::nonZero, 0x8e144b417b8b27feull, {installMbrSettings}, {}},
    {"GRUB 2 boot.img", BootRule::nextStage, 0x60b2274a6d8112b7ull,
     {grubParameterBlock, grubCoreAddress}, {}},
    {"GRUB 2 boot_hybrid.img", BootRule::nextStage, 0x1efbed805665da37ull,
     {grubParameterBlock, grubCoreAddress, grubHybridCoreSector}, {}},
    {"all zeros (no boot code)", BootRule::startsNothing, 0x08fd0a89c6878385ull, {}, {}},

    // Other systems, by Boot Info Script's signatures; their rules as their
    // code reads the indicator (DOS compares with 80h; Windows compares it
    // as a signed byte with zero; GRUB Legacy and GRUB4DOS load a next stage).
    {"MS-DOS 3.30 to Windows 95A MBR", BootRule::exactly80, 0, {},
     {{0x00, 8, {0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C}},
      {0x22, 8, {0x80, 0x3C, 0x80, 0x74, 0x0E, 0x80, 0x3C, 0x00}}}},
    {"Windows NT 5 MBR (2000, XP, 2003)", BootRule::bit7, 0, {},
     {{0x00, 8, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB}}}},
    {"Windows NT 6.0 MBR (Vista)", BootRule::bit7, 0, {},
     {{0x00, 8, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E}}, {0xF0, 2, {0xFB, 0x54}}}},
    {"Windows NT 6.1 and later MBR (7 to 11)", BootRule::bit7, 0, {},
     {{0x00, 8, {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E}}, {0xF0, 2, {0x43, 0x50}}}},
    {"GRUB Legacy stage1", BootRule::nextStage, 0, {}, {{0x00, 2, {0xEB, 0x48}}}},
    {"GRUB4DOS MBR", BootRule::nextStage, 0, {}, {{0x00, 3, {0xEB, 0x5E, 0x80}}}},
};

bool matchesPatterns(const KnownBootCode& code, const uint8_t* sector0)
{
    bool any = false;
    for (const BytePattern& pattern : code.patterns) {
        if (pattern.length == 0)
            continue;
        if (memcmp(sector0 + pattern.offset, pattern.bytes, pattern.length) != 0)
            return false;
        any = true;
    }
    return any;
}

}  // namespace

uint64_t maskedCodeHash(const uint8_t sector0[512], const ByteRange* masked, size_t maskedCount)
{
    uint64_t hash = fnvOffsetBasis;
    for (unsigned i = 0; i < bootCodeBytes; ++i) {
        uint8_t byte = sector0[i];
        for (size_t m = 0; m < maskedCount; ++m)
            if (i >= masked[m].from && i < masked[m].to)
                byte = 0;
        hash = fnvAdd(hash, byte);
    }
    return hash;
}

const KnownBootCode* identifyBootCode(const uint8_t sector0[512])
{
    for (const KnownBootCode& code : knownCodes) {
        const bool known = code.maskedHash != 0
                               ? maskedCodeHash(sector0, code.masked, maskedRangeCount) == code.maskedHash
                               : matchesPatterns(code, sector0);
        if (known)
            return &code;
    }
    return nullptr;
}
