// The removable-media path and the loaders under \EFI of one file system.
#include "efi_loaders.h"

#include <string.h>

#include <set>

#include "fat_file.h"
#include "fat_path.h"
#include "loader_image.h"

namespace {

// The file's state as the boot manager finds it, from its first bytes.
LoaderFile checkFile(FatFileSystem& fs, const FatEntry& file, const std::string& path)
{
    // The loader starts as absent with no doubt, so a directory, or a read error other than a
    // spent bound, comes back as absent.
    LoaderFile loader;
    loader.path = path;
    if (file.isDirectory())
        return loader;
    uint8_t start[loaderHeaderBytes];
    size_t got = 0;
    const FatError error = readFileStart(fs, file, start, sizeof start, &got);
    if (error == FatError::bounds) {
        loader.state = LoaderState::undecided;
        loader.doubt = LoaderDoubt::bounds;
    } else if (error == FatError::none) {
        // got may be less than the buffer when the file is short; file.size goes along so that
        // headers past the file's end are told apart from headers merely past the bytes read.
        switch (checkLoaderImage(start, got, file.size, &loader.machine)) {
        case LoaderImage::application:
            loader.state = LoaderState::application;
            break;
        case LoaderImage::notApplication:
            loader.state = LoaderState::notApplication;
            break;
        case LoaderImage::headerTooFar:
            loader.state = LoaderState::undecided;
            loader.doubt = LoaderDoubt::headerFar;
            break;
        }
    }
    return loader;
}

// Looks the path up from the root and hands a found entry to checkFile. The path for messages is
// filled in whatever the outcome.
LoaderFile removableLoader(FatFileSystem& fs, const char* name)
{
    const std::string path = std::string("\\EFI\\BOOT\\") + name;
    FatEntry file;
    const FatError error = findPath(fs, {fatString("EFI"), fatString("BOOT"), fatString(name)}, &file);
    // A spent bound or a looping chain leaves open whether the file is there, so these two give
    // undecided; other errors of the lookup give absent.
    if (error == FatError::bounds || error == FatError::loops) {
        LoaderFile loader;
        loader.path = path;
        loader.state = LoaderState::undecided;
        loader.doubt = error == FatError::bounds ? LoaderDoubt::bounds : LoaderDoubt::loops;
        return loader;
    }
    if (error != FatError::none) {
        LoaderFile loader;
        loader.path = path;
        return loader;
    }
    return checkFile(fs, file, path);
}

bool endsWithEfi(const FatString& name)
{
    // The size test comes first, as it keeps size() - 4 from wrapping below zero. A file named
    // just ".efi" has four characters and is not taken.
    return name.size() > 4 && sameNameIgnoringCase(name.substr(name.size() - 4), fatString(".efi"));
}

// Whether the entry is what the firmware opens for name.
bool isNamed(const FatEntry& entry, const char* name)
{
    uint8_t key[fatShortNameLength];
    const FatString wanted = fatString(name);
    // Either the long name or the short name may match. key is compared only after shortNameKey
    // returned true for it.
    return sameNameIgnoringCase(entry.name, wanted) ||
           (shortNameKey(wanted, key) && memcmp(key, entry.shortName, sizeof key) == 0);
}

// One Listing is shared by the whole recursion, so the limit on others and the set of folders seen
// hold for the tree and not for each folder.
struct Listing {
    FatFileSystem& fs;
    EfiLoaders& found;
    uint64_t bootFolder;         // \EFI\BOOT's first cluster, whose two loaders are listed apart
    std::set<uint64_t> folders;  // first clusters already listed: a folder may hold its own ancestor
};

enum { maxSubfolders = 64 };

// Lists a folder's own files during the walk and goes into its subfolders only afterwards, so
// loaders nearer to \EFI take the places in others before deeper ones of the same branch.
void listFolder(Listing& listing, const FatDirectory& folder, const std::string& path, int depth)
{
    const bool bootFolder = depth == 1 && folder.firstCluster == listing.bootFolder;
    FatDirectoryWalk walk(listing.fs, folder);
    FatEntry entry;
    std::vector<std::pair<FatEntry, std::string>> subfolders;
    while (walk.next(&entry)) {
        const FatString& name = entry.name;
        if (name == u"." || name == u"..")
            continue;
        const std::string inside = path + "\\" + displayName(name);
        if (entry.isDirectory()) {
            // \EFI has depth 0, so \EFI\a\b\c has depth 3: its files are still listed, but its
            // subfolders are not kept.
            if (depth < deepestLoaderFolder && subfolders.size() < maxSubfolders)
                subfolders.emplace_back(entry, inside);
            continue;
        }
        const bool removable = bootFolder && (isNamed(entry, "BOOTX64.EFI") || isNamed(entry, "BOOTIA32.EFI"));
        if (!endsWithEfi(name) || removable)
            continue;
        // The limit is tested before the file is read, so once 16 loaders are held no further file
        // is opened for its headers.
        if (listing.found.others.size() == maxListedLoaders) {
            listing.found.othersCut = true;
            continue;
        }
        const LoaderFile loader = checkFile(listing.fs, entry, inside);
        if (loader.state == LoaderState::application || loader.state == LoaderState::undecided)
            listing.found.others.push_back(loader);
    }
    if (walk.error() == FatError::bounds)
        listing.found.othersUndecided = true;
    for (const auto& subfolder : subfolders) {
        FatDirectory inner;
        // insert reports false for a cluster already in the set. This ends the recursion when a
        // folder leads back to one above it, and keeps a folder reached by two entries from being
        // listed twice.
        if (!listing.folders.insert(subfolder.first.cluster).second)
            continue;
        const FatError error = openDirectory(listing.fs, subfolder.first.cluster, &inner);
        if (error == FatError::bounds)
            listing.found.othersUndecided = true;
        if (error == FatError::none)
            listFolder(listing, inner, subfolder.second, depth + 1);
    }
}

}  // namespace

EfiLoaders findEfiLoaders(FatFileSystem& fs)
{
    EfiLoaders found;
    found.removableX64 = removableLoader(fs, "BOOTX64.EFI");
    found.removableIa32 = removableLoader(fs, "BOOTIA32.EFI");
    FatEntry efi, boot;
    const FatError error = findPath(fs, {fatString("EFI")}, &efi);
    const bool hasBootFolder = findPath(fs, {fatString("EFI"), fatString("BOOT")}, &boot) == FatError::none;
    FatDirectory folder;
    if (error == FatError::bounds) {
        found.othersUndecided = true;
    } else if (error == FatError::none && efi.isDirectory() &&
               openDirectory(fs, efi.cluster, &folder) == FatError::none) {
        // ~0 stands for no \EFI\BOOT, so that no removable loader is left out of others. The set
        // starts with \EFI's own cluster, because listFolder adds only the subfolders it enters.
        Listing listing = {fs, found, hasBootFolder ? boot.cluster : ~0ull, {efi.cluster}};
        listFolder(listing, folder, "\\EFI", 0);
    }
    return found;
}
