// The UEFI view of a disk: devices, file systems, loaders, and the end.
#include "uefi_view.h"

#include "fat_file_system.h"
#include "loader_image.h"
#include "partition_reader.h"

namespace {

// Builds the view in two stages: viewUnderUefi gathers the devices and the loaders found on them,
// then the decide functions turn that list into one end. decideRemovablePath goes first, and
// decideWithoutRemovablePath runs only when it returns false. Both set end together with started,
// the index of the file system that settled it. Reads and bounds are accounted for over the whole
// disk, and once an end is chosen, a spent bound or a failed read can still replace it.
UefiEnd endOfDoubt(const LoaderFile& loader)
{
    return loader.doubt == LoaderDoubt::loops ? UefiEnd::directoryLoops : UefiEnd::boundsSpent;
}

bool isX64Application(const LoaderFile& loader)
{
    return loader.state == LoaderState::application && loader.machine == machineX64;
}

// The boot manager's removable-media path: the file systems in order, the
// first whose \EFI\BOOT\BOOTX64.EFI is a UEFI application is started. A file
// system that could not be told about, reached first, leaves it undecided.
bool decideRemovablePath(UefiView& view)
{
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const UefiFileSystem& fs = view.fileSystems[k];
        const LoaderFile& loader = fs.loaders.removableX64;
        if (fs.cut || (fs.readFailed && loader.state != LoaderState::application)) {
            view.end = fs.readFailed ? UefiEnd::unreadable : UefiEnd::boundsSpent;
            view.started = (int)k;
            return true;
        }
        if (fs.device.scheme == PartitionScheme::udf) {
            view.end = UefiEnd::udfFileSystem;
            view.started = (int)k;
            return true;
        }
        if (loader.state == LoaderState::undecided) {
            view.end = endOfDoubt(loader);
            view.started = (int)k;
            return true;
        }
        if (loader.state == LoaderState::application) {
            view.end = loader.machine == machineX64 ? UefiEnd::removableMediaPath : UefiEnd::otherProcessor;
            view.started = (int)k;
            return true;
        }
    }
    return false;
}

// With no removable-media path: what boot entries could start, else why
// nothing starts.
void decideWithoutRemovablePath(UefiView& view)
{
    // A known x64 program on any file system outranks doubts about the others, so this loop runs
    // through the whole list before the next one looks at doubts.
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const EfiLoaders& loaders = view.fileSystems[k].loaders;
        for (const LoaderFile& other : loaders.others) {
            if (isX64Application(other)) {
                view.end = UefiEnd::bootEntryLoader;
                view.started = (int)k;
                return;
            }
        }
    }
    // Doubts come before the ia32 and no-loader ends, since a program not fully read might have
    // been an x64 loader.
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const EfiLoaders& loaders = view.fileSystems[k].loaders;
        if (loaders.othersUndecided) {
            view.end = UefiEnd::boundsSpent;
            view.started = (int)k;
            return;
        }
        for (const LoaderFile& other : loaders.others)
            if (other.state == LoaderState::undecided) {
                view.end = endOfDoubt(other);
                view.started = (int)k;
                return;
            }
    }
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const LoaderFile& ia32 = view.fileSystems[k].loaders.removableIa32;
        if (ia32.state == LoaderState::application && ia32.machine == machineIa32) {
            view.end = UefiEnd::ia32Loader;
            view.started = (int)k;
            return;
        }
    }
    // Name the EFI system partition that lets the PC down, else the first file system.
    int mounted = -1, unmounted = -1;
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const UefiFileSystem& fs = view.fileSystems[k];
        // Keeps the first mounted file system until a mounted EFI system partition replaces it,
        // then keeps that one. With 0 plain, 1 and 2 system partitions, all mounted, the result is
        // 1.
        const bool betterNamed = mounted < 0 || (fs.device.systemPartition &&
                                                 !view.fileSystems[(size_t)mounted].device.systemPartition);
        if (fs.mounted && betterNamed)
            mounted = (int)k;
        if (!fs.mounted && fs.device.systemPartition && unmounted < 0)
            unmounted = (int)k;
    }
    // A plain FAT file system gives way to a system partition that does not mount: with 0 plain
    // and mounted, 1 a system partition without FAT, the end is noFileSystem and started is 1.
    if (mounted >= 0 && (view.fileSystems[mounted].device.systemPartition || unmounted < 0)) {
        view.end = UefiEnd::noLoader;
        view.started = mounted;
    } else if (unmounted >= 0) {
        view.end = UefiEnd::noFileSystem;
        view.started = unmounted;
    } else {
        view.end = UefiEnd::noSystemPartition;
    }
}

}  // namespace

UefiView viewUnderUefi(int fd, const uint8_t sector0[512], uint64_t diskBytes, UefiBounds limits)
{
    UefiView view;
    DiskReader disk(fd, sector0, diskBytes, DiskReader::Budget{limits.sectors, limits.jumps});
    FatBounds bounds = {limits.entries, limits.chainSteps};
    view.disk = firmwareDisk(disk, sector0);
    if (view.disk.search != DeviceSearch::whole) {
        if (view.disk.search == DeviceSearch::endless)
            view.end = UefiEnd::partitionsWithoutEnd;
        else
            view.end = disk.failed() ? UefiEnd::unreadable : UefiEnd::boundsSpent;
        view.sectorsRead = disk.sectorsRead();
        view.jumps = disk.jumps();
        return view;
    }
    for (const FirmwareDevice& device : view.disk.devices) {
        UefiFileSystem found;
        found.device = device;
        // A device the partition driver holds is no file system's, and a
        // UDF volume's files are not read: each ends the boot manager's
        // search only by its place in the order.
        if (device.partitioned || device.scheme == PartitionScheme::udf) {
            if (device.systemPartition || device.scheme == PartitionScheme::udf)
                view.fileSystems.push_back(found);
            continue;
        }
        const bool failedBefore = disk.failed();
        PartitionReader reader(disk, device.firstLba, device.sectorCount);
        FatVolume volume;
        found.mounted = !disk.spent() && mountFatFileSystem(reader, &volume);
        found.cut = !found.mounted && (disk.spent() || (disk.failed() && !failedBefore));
        if (found.mounted) {
            found.type = volume.type;
            FatFileSystem fs = {reader, volume, bounds};
            found.loaders = findEfiLoaders(fs);
        }
        found.readFailed = disk.failed() && !failedBefore;
        if (found.mounted || found.cut || device.systemPartition)
            view.fileSystems.push_back(found);
    }
    // Without a loader on the removable-media path, every file system counts,
    // and one left unread for a bound could have changed the end.
    if (!decideRemovablePath(view)) {
        decideWithoutRemovablePath(view);
        if (disk.spent() || bounds.entries == 0 || bounds.chainSteps == 0)
            view.end = UefiEnd::boundsSpent;
        else if (disk.failed() && uefiOutcomeOf(view.end) != UefiOutcome::starts)
            view.end = UefiEnd::unreadable;
    }
    view.sectorsRead = disk.sectorsRead();
    view.jumps = disk.jumps();
    return view;
}
