// Fuzz target: any bytes as a whole disk, read as UEFI firmware reads it
// (tables, FAT file systems, loaders), and as one FAT file system by itself.
// The view ends in one of its ends within its bounds, says so in a whole
// string, comes out the same twice, and leaves the disk as it was.
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "efi_loaders.h"
#include "fat_path.h"
#include "fuzz_support.h"
#include "uefi_view.h"
#include "uefi_words.h"

namespace {

bool terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

void checkView(int fd, const std::vector<uint8_t>& disk)
{
    const UefiView view = viewUnderUefi(fd, disk.data(), disk.size());
    require(view.sectorsRead <= uefiSectorBound && view.jumps <= uefiJumpBound, "the view reads within its bounds");
    require(view.disk.devices.size() <= mostDevices, "the devices keep their bound");
    require(view.started >= -1 && view.started < (int)view.fileSystems.size(), "the end names a file system or none");
    const UefiOutcome outcome = uefiOutcomeOf(view.end);
    require((outcome == UefiOutcome::starts || outcome == UefiOutcome::needsBootEntry) == (endLoader(view) != nullptr),
            "a loader is named exactly when one starts");
    char text[8192];
    describeUefiView(view, text, sizeof text);
    require(terminated(text, sizeof text) && text[0] != '\0', "the words are a whole, non-empty string");
    const UefiView again = viewUnderUefi(fd, disk.data(), disk.size());
    require(again.end == view.end && again.started == view.started && again.sectorsRead == view.sectorsRead,
            "the same disk gives the same view");
}

// The bytes as one file system, with small bounds, looked through as the
// view looks through each.
void checkFileSystem(int fd, const std::vector<uint8_t>& disk)
{
    DiskReader reader(fd, disk.data(), disk.size(), 512);
    PartitionReader partition(reader, 0, reader.sectorCount());
    FatVolume volume;
    if (!mountFatFileSystem(partition, &volume))
        return;
    FatBounds bounds = {4096, 4096};
    FatFileSystem fs = {partition, volume, bounds};
    const EfiLoaders loaders = findEfiLoaders(fs);
    require(loaders.others.size() <= maxListedLoaders, "the listing keeps its bound");
    FatEntry entry;
    const FatError error = findPath(fs, {fatString("EFI"), fatString("BOOT"), fatString("BOOTX64.EFI")}, &entry);
    require(error != FatError::none || !entry.isDirectory() || loaders.removableX64.state == LoaderState::absent,
            "a folder is never taken for a loader");
    require(reader.sectorsRead() <= 512, "the reader keeps its bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At least one sector; the rest of the disk is the input as it is.
    std::vector<uint8_t> disk(data, data + size);
    if (disk.size() < 512)
        disk.resize(512, 0);
    const int fd = memfd_create("fuzz-disk", MFD_CLOEXEC);
    require(fd >= 0 && write(fd, disk.data(), disk.size()) == (ssize_t)disk.size(), "the disk is made");
    checkView(fd, disk);
    checkFileSystem(fd, disk);
    std::vector<uint8_t> after(disk.size());
    require(pread(fd, after.data(), after.size(), 0) == (ssize_t)after.size() && after == disk, "the disk is unchanged");
    close(fd);
    return 0;
}
