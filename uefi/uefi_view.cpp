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
// first whose \EFI\BOOT\BOOTX64.EFI is a UEFI application is started.
bool decideRemovablePath(UefiView& view)
{
    for (size_t k = 0; k < view.fileSystems.size(); ++k) {
        const LoaderFile& loader = view.fileSystems[k].loaders.removableX64;
        // A loader in doubt stops the search even if a later file system holds a sound one: the
        // firmware would try this one first, and what it does there is unknown.
        if (loader.state == LoaderState::undecided) {
            view.end = endOfDoubt(loader);
            view.started = (int)k;
            return true;
        }
        if (loader.state == LoaderState::application) {
            // An application for another processor ends the search too, so an x64 loader on a
            // later file system does not change the end.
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
    DiskReader disk(fd, sector0, diskBytes, limits.sectors);
    FatBounds bounds = {limits.entries, limits.chainSteps};
    view.disk = firmwareDisk(disk, sector0);
    const GuidSight guid = view.disk.guid;
    // Without a verdict on the GUID table the device list cannot be relied on, so the view ends
    // here with no file systems and started at -1.
    if (guid == GuidSight::tooLarge || guid == GuidSight::unread) {
        view.end = disk.failed() ? UefiEnd::unreadable : UefiEnd::boundsSpent;
        view.sectorsRead = disk.sectorsRead();
        return view;
    }
    for (const FirmwareDevice& device : view.disk.devices) {
        PartitionReader reader(disk, device.firstLba, device.sectorCount);
        UefiFileSystem found;
        found.device = device;
        FatVolume volume;
        found.mounted = mountFatFileSystem(reader, &volume);
        if (found.mounted) {
            found.type = volume.type;
            FatFileSystem fs = {reader, volume, bounds};
            found.loaders = findEfiLoaders(fs);
        }
        // Other devices are dropped, so an index into fileSystems is no partition number: of a
        // Linux partition, an empty system partition and a FAT partition, the last two get indexes
        // 0 and 1.
        if (found.mounted || device.systemPartition)
            view.fileSystems.push_back(found);
    }
    // The checks after this replace only the end and leave started as it was. A spent bound
    // overrides every end, even a loader found; a failed read leaves an end that starts alone.
    if (!decideRemovablePath(view))
        decideWithoutRemovablePath(view);
    // A file system left unread for a bound could have changed any end: the
    // firmware tries them in order.
    if (disk.spent() || bounds.entries == 0 || bounds.chainSteps == 0)
        view.end = UefiEnd::boundsSpent;
    else if (disk.failed() && uefiOutcomeOf(view.end) != UefiOutcome::starts)
        view.end = UefiEnd::unreadable;
    view.sectorsRead = disk.sectorsRead();
    return view;
}
