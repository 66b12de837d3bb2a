// Paths from the root of a FAT file system.
#include "fat_path.h"

#include <string.h>

FatError findInDirectory(FatFileSystem& fs, const FatDirectory& directory, const FatString& name, FatEntry* found)
{
    uint8_t key[fatShortNameLength];
    // A name that cannot be an 8.3 name still gets a key, but a shortened one, so the key counts
    // only when this is true.
    const bool mayBeShort = shortNameKey(name, key);
    FatDirectoryWalk walk(fs, directory);
    while (walk.next(found)) {
        if (sameNameIgnoringCase(name, found->name) ||
            (mayBeShort && memcmp(key, found->shortName, sizeof key) == 0))
            return FatError::none;
    }
    // next also returns false when the walk fails, so the error tells a finished search from a
    // broken one.
    return walk.error() == FatError::none ? FatError::notFound : walk.error();
}

FatError findPath(FatFileSystem& fs, const std::vector<FatString>& names, FatEntry* found)
{
    FatDirectory directory;
    FatError error = openRootDirectory(fs, &directory);
    // With no names the loop does not run: the result is that of opening the root, and found stays
    // as it was.
    for (size_t k = 0; error == FatError::none && k < names.size(); ++k) {
        error = findInDirectory(fs, directory, names[k], found);
        if (error != FatError::none || k + 1 == names.size())
            break;
        if (!found->isDirectory())
            return FatError::notFound;
        error = openDirectory(fs, found->cluster, &directory);
    }
    return error;
}
