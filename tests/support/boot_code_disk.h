// A small disk image whose boot record holds real boot code, for the tests of
// the boot-code trace.
#ifndef MBRTOOLS_TESTS_BOOT_CODE_DISK_H
#define MBRTOOLS_TESTS_BOOT_CODE_DISK_H

#include <string.h>

#include <string>

#include "process.h"
#include "sector.h"

inline const std::string syslinuxMbr = "/usr/lib/syslinux/mbr/mbr.bin";

// disk.img in dir: the boot code of codePath (zeros when empty) in bytes 0 to
// 439, one bootable partition of the given system id at sector 63, and there a
// boot sector that holds the machine (JMP $).
inline std::string bootCodeDisk(const TempDir& dir, uint8_t systemId,
                                const std::string& codePath = syslinuxMbr)
{
    BootRecord sector = sectorWith({{0x80, 1, 1, 0, systemId, 15, 63, 15, 63, 1000}});
    memset(&sector, 0, 440);
    if (!codePath.empty()) {
        const std::string code = readFile(codePath);
        memcpy(&sector, code.data(), code.size() < 440 ? code.size() : 440);
    }
    std::string image(2048 * 512, '\0');
    memcpy(&image[0], &sector, 512);
    image[63 * 512] = '\xEB';
    image[63 * 512 + 1] = '\xFE';
    image[63 * 512 + 510] = '\x55';
    image[63 * 512 + 511] = '\xAA';
    std::string path = dir.path("disk.img");
    writeFile(path, image);
    return path;
}

#endif
