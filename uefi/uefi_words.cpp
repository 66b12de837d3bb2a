// The UEFI view's one line, worded in one place.
#include "uefi_words.h"

#include <stdio.h>

#include <string>

#include "boot_record_partitions.h"
#include "bootio.h"
#include "el_torito.h"
#include "loader_image.h"

namespace {

// Words a finished view as one line in the caller's buffer, cut to its size by snprintf.
// describeUefiView picks the sentence by the view's end and fills it with a place from
// nameUefiDevice and a loader from nameUefiLoader, which asks endLoader which file is meant. They
// all find the file system through the view's started index, so end and started must belong
// together, as the code that decides the view sets them. Nothing here reads the disk.
const char nothingStarts[] = "a PC that boots by UEFI does not start this disk";

// The pointer leads into the view's own vector, so it holds only while the view lives and its list
// is unchanged.
const UefiFileSystem* endFileSystem(const UefiView& view)
{
    return view.started >= 0 ? &view.fileSystems[(size_t)view.started] : nullptr;
}

// The other x64 loaders a boot entry could name, besides the first.
int otherEntryLoaders(const UefiView& view)
{
    // Starts at -1 to leave out the loader the sentence already names: three x64 programs give 2,
    // a single one gives 0. It counts over all file systems, not just the one named.
    int count = -1;
    for (const UefiFileSystem& fs : view.fileSystems)
        for (const LoaderFile& loader : fs.loaders.others)
            if (loader.state == LoaderState::application && loader.machine == machineX64)
                ++count;
    return count;
}

// Why the firmware reads no GUID partition table, when it does not: a
// clause that ends with what follows from it.
void describeMissingTable(const UefiView& view, char* text, size_t size)
{
    const FirmwareDisk& disk = view.disk;
    if (disk.diskScheme == PartitionScheme::elTorito)
        snprintf(text, size,
                 "the firmware reads the disk as an ISO 9660 image, whose El Torito boot catalog it takes before "
                 "the boot record's table, and finds no FAT file system in its boot images%s: %s",
                 disk.passedOverBootRecord ? ", so it never looks at the boot record's partitions" : "",
                 nothingStarts);
    else if (disk.guid == GuidSight::refused && disk.swappedProtectiveEntry != 0)
        snprintf(text, size,
                 "the firmware sees no GUID partition table: partition %d, its protective entry, holds "
                 "EEh in byte 0 (the invalidated layout), not in byte 4; so no EFI system partition: %s",
                 disk.swappedProtectiveEntry, nothingStarts);
    else if (disk.guid == GuidSight::refused)
        snprintf(text, size,
                 "the firmware sees no GUID partition table: no entry of the boot record has system id "
                 "EEh and starts at sector 1; so no EFI system partition: %s",
                 nothingStarts);
    else if (disk.guid == GuidSight::damaged)
        snprintf(text, size,
                 "both copies of the GUID partition table fail their checks; so no EFI system partition "
                 "the firmware sees: %s",
                 nothingStarts);
    else
        snprintf(text, size, "no EFI system partition: %s", nothingStarts);
}

// A loader started from a FAT file system that the firmware does not take
// for an EFI system partition.
const char* notSystemPartitionNote(const FirmwareDevice& device)
{
    if (device.systemPartition)
        return "";
    if (device.scheme == PartitionScheme::elTorito)
        return " (a boot image of the El Torito boot catalog of the disk's ISO 9660 image, which OVMF reads "
               "before the boot record's table; a PC whose firmware reads only partition tables looks in their "
               "partitions instead)";
    if (device.scheme == PartitionScheme::mbr && device.byte0 == efiSystemPartitionId)
        return " (an EFI system partition in the invalidated layout: the firmware reads system id 80h "
               "and mounts its FAT file system all the same; some PCs start loaders only from EFI "
               "system partitions)";
    return " (a FAT file system that is no EFI system partition: OVMF tries every FAT file system, "
           "some PCs only EFI system partitions)";
}

// Why the firmware never ends its search for partitions, and what follows.
void describeEndlessSearch(const UefiView& view, char* text, size_t size)
{
    const FirmwareDisk& disk = view.disk;
    char place[256] = "the disk";
    const int at = disk.endlessDevice;
    if (at < 0 || (size_t)at >= disk.devices.size()) {
        snprintf(text, size, "the firmware's partition driver finds partitions in partitions without end: %s",
                 nothingStarts);
        return;
    }
    const FirmwareDevice& device = disk.devices[(size_t)at];
    if (disk.endless == EndlessKind::chainLoops) {
        nameUefiDevice(disk, device, place, sizeof place);
        snprintf(text, size,
                 "the chain of extended boot records in %s comes back to a record it has read, and the firmware's "
                 "partition driver follows it without end, so OVMF hangs before it starts anything: %s",
                 place, nothingStarts);
        return;
    }
    // The device whose table names itself again, and where it starts.
    char outer[256] = "the disk";
    if (device.parent >= 0) {
        const FirmwareDevice& repeated = disk.devices[(size_t)device.parent];
        nameUefiDevice(disk, repeated, place, sizeof place);
        if (repeated.parent >= 0)
            nameUefiDevice(disk, disk.devices[(size_t)repeated.parent], outer, sizeof outer);
    }
    snprintf(text, size,
             "%s starts at the first sector of %s, over the table that names it, so the firmware's partition "
             "driver finds it in itself again without end, and OVMF hangs before it starts anything: %s",
             place, outer, nothingStarts);
}

}  // namespace

namespace {

// The device's own name, then where it lies; devices lie at most
// deepestDevice deep.
std::string deviceName(const FirmwareDisk& disk, const FirmwareDevice& device)
{
    char own[64];
    switch (device.scheme) {
    case PartitionScheme::gpt:
        snprintf(own, sizeof own, "GUID partition %d", device.number);
        break;
    case PartitionScheme::mbr:
        snprintf(own, sizeof own, "partition %d", device.number);
        break;
    case PartitionScheme::logical:
        snprintf(own, sizeof own, "logical partition %d", device.number);
        break;
    case PartitionScheme::elTorito:
        snprintf(own, sizeof own, "El Torito boot entry %d", device.number);
        break;
    case PartitionScheme::udf:
        snprintf(own, sizeof own, "the UDF volume");
        break;
    case PartitionScheme::wholeDisk:
        snprintf(own, sizeof own, "the FAT file system that fills the disk");
        break;
    }
    if (device.parent < 0 || (size_t)device.parent >= disk.devices.size())
        return own;
    const FirmwareDevice& outer = disk.devices[(size_t)device.parent];
    // A logical partition lies in the extended partition its number tells.
    if (device.scheme == PartitionScheme::logical && outer.scheme == PartitionScheme::mbr)
        return own;
    return std::string(own) + " in " + deviceName(disk, outer);
}

}  // namespace

void nameUefiDevice(const FirmwareDisk& disk, const FirmwareDevice& device, char* text, size_t size)
{
    snprintf(text, size, "%s", deviceName(disk, device).c_str());
}

// Goes by the end, not by started alone: noLoader, for one, has a file system but gives null here,
// and so does an end that was replaced by boundsSpent. The result points into the view and must
// not outlive it.
const LoaderFile* endLoader(const UefiView& view)
{
    const UefiFileSystem* fs = endFileSystem(view);
    if (!fs)
        return nullptr;
    switch (view.end) {
    case UefiEnd::removableMediaPath:
    case UefiEnd::otherProcessor:
        return &fs->loaders.removableX64;
    case UefiEnd::ia32Loader:
        return &fs->loaders.removableIa32;
    case UefiEnd::bootEntryLoader:
        // The same test in the same order as when the view was decided, so the first match is the
        // program that made this file system the chosen one.
        for (const LoaderFile& loader : fs->loaders.others)
            if (loader.state == LoaderState::application && loader.machine == machineX64)
                return &loader;
        return nullptr;
    default:
        return nullptr;
    }
}

void nameUefiLoader(const UefiView& view, char* text, size_t size)
{
    const LoaderFile* loader = endLoader(view);
    text[0] = '\0';
    if (!loader)
        return;
    const FirmwareDevice& device = endFileSystem(view)->device;
    char place[256];
    nameUefiDevice(view.disk, device, place, sizeof place);
    if (device.scheme == PartitionScheme::wholeDisk)
        snprintf(text, size, "%s on %s", loader->path.c_str(), place);
    else
        snprintf(text, size, "%s's %s", place, loader->path.c_str());
}

void describeUefiView(const UefiView& view, char* text, size_t size)
{
    const UefiFileSystem* fs = endFileSystem(view);
    char place[256] = "", loader[4400];
    if (fs)
        nameUefiDevice(view.disk, fs->device, place, sizeof place);
    nameUefiLoader(view, loader, sizeof loader);
    switch (view.end) {
    case UefiEnd::removableMediaPath:
        snprintf(text, size, "starts %s whatever the boot indicators%s", loader,
                 notSystemPartitionNote(fs->device));
        break;
    case UefiEnd::bootEntryLoader: {
        const int more = otherEntryLoaders(view);
        char others[64] = "";
        if (more > 0)
            snprintf(others, sizeof others, " (or one of %d more loaders under \\EFI)", more);
        snprintf(text, size,
                 "no removable-media path (\\EFI\\BOOT\\BOOTX64.EFI): starts only on a PC that has a boot "
                 "entry for %s%s, whatever the boot indicators",
                 loader, others);
        break;
    }
    case UefiEnd::ia32Loader:
        snprintf(text, size, "only a PC with 32-bit UEFI starts %s: a 64-bit PC that boots by UEFI does not start "
                             "this disk",
                 loader);
        break;
    case UefiEnd::otherProcessor:
        snprintf(text, size, "%s is a program for %s (machine %04Xh), not x64: the firmware fails to start it; %s",
                 loader, machineName(fs->loaders.removableX64.machine), fs->loaders.removableX64.machine,
                 nothingStarts);
        break;
    case UefiEnd::noLoader:
        if (fs->device.systemPartition)
            snprintf(text, size, "%s, an EFI system partition, holds no loader: %s", place, nothingStarts);
        else
            snprintf(text, size, "no EFI system partition, and no loader on %s: %s", place, nothingStarts);
        break;
    case UefiEnd::noFileSystem:
        if (fs->device.partitioned)
            snprintf(text, size,
                     "%s is an EFI system partition, but the firmware finds partitions in it (its first sector "
                     "reads as a partition table), so its FAT driver does not mount it: %s",
                     place, nothingStarts);
        else
            snprintf(text, size,
                     "%s is an EFI system partition, but the firmware finds no FAT file system on it: %s", place,
                     nothingStarts);
        break;
    case UefiEnd::partitionsWithoutEnd:
        describeEndlessSearch(view, text, size);
        break;
    case UefiEnd::noSystemPartition:
        describeMissingTable(view, text, size);
        break;
    case UefiEnd::boundsSpent:
        if (view.disk.search == DeviceSearch::cut)
            snprintf(text, size,
                     "cannot tell: its partitions need more than is read of them (%u extended boot records, %u "
                     "volume descriptors, %u devices and %u deep, %u sectors from at most %u places on the disk)",
                     (unsigned)maxExtendedBootRecords, (unsigned)maxVolumeDescriptors, (unsigned)mostDevices,
                     (unsigned)deepestDevice, (unsigned)uefiSectorBound, (unsigned)uefiJumpBound);
        else
            snprintf(text, size,
                     "cannot tell: its tables and file systems need more than is read of them (%u sectors from at "
                     "most %u places on the disk, %u directory entries, %u cluster links)",
                     (unsigned)uefiSectorBound, (unsigned)uefiJumpBound, (unsigned)uefiEntryBound,
                     (unsigned)uefiChainStepBound);
        break;
    case UefiEnd::udfFileSystem:
        snprintf(text, size,
                 "cannot tell: before any loader, the firmware reaches %s, whose files OVMF reads and this view "
                 "does not",
                 place);
        break;
    case UefiEnd::directoryLoops:
        snprintf(text, size,
                 "cannot tell: on %s, a directory on the way to a loader has a cluster chain that runs in "
                 "a circle, which the firmware's FAT driver follows without end",
                 fs ? place : "a file system");
        break;
    case UefiEnd::unreadable:
        snprintf(text, size, "cannot tell: the disk could not be read");
        break;
    }
}
