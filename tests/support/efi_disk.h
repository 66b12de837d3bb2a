// Disks with FAT file systems and UEFI loaders on them, made by sfdisk,
// mkfs.fat and mtools as a user makes them, for the UEFI view's tests.
#ifndef MBRTOOLS_TESTS_EFI_DISK_H
#define MBRTOOLS_TESTS_EFI_DISK_H

#include <stdint.h>

#include <string>
#include <vector>

// The first bytes of a UEFI program: a DOS header, PE headers with the
// machine and subsystem given (10: a UEFI application), zeros to size bytes.
std::string uefiProgram(uint16_t machine = 0x8664, uint16_t subsystem = 10, size_t size = 1024);

struct FatFile {
    std::string path;  // from the root, with '/' between names: "EFI/BOOT/BOOTX64.EFI"
    std::string bytes;
};

// A sparse image file of the given size in 512-byte sectors.
void makeEmptyDisk(const std::string& image, uint64_t sectors);

// Runs sfdisk on the image with script as its input. Throws when it fails.
void partitionDisk(const std::string& image, const std::string& script);

// Formats sectors [first, first + count) of the image as FAT of bits 12, 16
// or 32 (one sector per cluster for FAT32, so that a small one is FAT32),
// with reservedSectors before its FATs when not 0 (else as mkfs.fat
// chooses), makes the folders (each after its parent) and copies the files
// in. Throws when mkfs.fat or mtools fail.
void formatFat(const std::string& image, uint64_t first, uint64_t count, int bits,
               const std::vector<std::string>& folders, const std::vector<FatFile>& files,
               unsigned reservedSectors = 0);

// Puts bytes at offset of the file, which keeps its size.
void patchFile(const std::string& path, uint64_t offset, const std::string& bytes);

// The GUID of the EFI system partition's type, for sfdisk scripts.
extern const char efiSystemPartitionGuid[];

#endif
