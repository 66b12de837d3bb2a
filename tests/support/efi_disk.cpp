// UEFI disks for the tests, made by the system's own tools.
#include "efi_disk.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

#include "process.h"
#include "sector.h"

// Builds a disk image in steps that share nothing but the image's path: makeEmptyDisk sizes it,
// partitionDisk writes the table, and formatFat fills a sector range the caller must match to that
// table. A failing tool or system call becomes a runtime_error, so a test stops at the broken
// step.
const char efiSystemPartitionGuid[] = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";

namespace {

void putLe16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = (char)(value & 0xFF);
    bytes[at + 1] = (char)(value >> 8);
}

void run(const std::string& program, const Arguments& arguments)
{
    const ProcessResult result = runProgram(program, arguments, {{"MTOOLS_SKIP_CHECK", "1"}});
    if (result.status != 0)
        throw std::runtime_error(program + " failed: " + result.errors + result.output);
}

}  // namespace

std::string uefiProgram(uint16_t machine, uint16_t subsystem, size_t size)
{
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;  // the PE headers' offset
    memcpy(&bytes[0x40], "PE\0\0", 4);
    putLe16(bytes, 0x40 + 4, machine);
    // The optional header follows the 4-byte signature and the 20-byte file header, hence 24. The
    // subsystem is 68 bytes into it in both formats, at 156, so size must be at least 158.
    putLe16(bytes, 0x40 + 24, machine == 0x014C ? 0x10B : 0x20B);  // PE32 or PE32+
    putLe16(bytes, 0x40 + 24 + 68, subsystem);
    return bytes;
}

void makeEmptyDisk(const std::string& image, uint64_t sectors)
{
    // Emptying the file first means truncate only extends it, so old contents read as zeros.
    writeFile(image, "");
    if (truncate(image.c_str(), (off_t)(sectors * 512)) != 0)
        throw std::runtime_error("cannot size " + image);
}

void partitionDisk(const std::string& image, const std::string& script)
{
    const std::string input = image + ".sfdisk";
    writeFile(input, script);
    const ProcessResult made =
        runProgram("/bin/sh", {"-c", "exec /usr/sbin/sfdisk -q --no-reread \"$0\" <\"$1\"", image, input});
    if (made.status != 0)
        throw std::runtime_error("sfdisk cannot partition " + image + ": " + made.errors);
}

void formatFat(const std::string& image, uint64_t first, uint64_t count, int bits,
               const std::vector<std::string>& folders, const std::vector<FatFile>& files, unsigned reservedSectors)
{
    Arguments format = {"-F", std::to_string(bits), "--offset", std::to_string(first), "-n", "TEST"};
    if (bits == 32)
        format.insert(format.end(), {"-s", "1"});
    if (reservedSectors != 0)
        format.insert(format.end(), {"-R", std::to_string(reservedSectors)});
    format.insert(format.end(), {image, std::to_string(count / 2)});
    run("/usr/sbin/mkfs.fat", format);
    const std::string at = image + "@@" + std::to_string(first * 512);
    for (const std::string& folder : folders)
        run("/usr/bin/mmd", {"-i", at, "::" + folder});
    for (const FatFile& file : files) {
        const std::string local = image + ".file";
        writeFile(local, file.bytes);
        run("/usr/bin/mcopy", {"-i", at, local, "::" + file.path});
    }
}

void patchFile(const std::string& path, uint64_t offset, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // Without O_CREAT or O_TRUNC a missing file is an error and the other bytes stay. A short
    // write counts as failure.
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), (off_t)offset) != (ssize_t)bytes.size()) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("cannot patch " + path);
    }
    close(fd);
}
