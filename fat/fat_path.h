// Finding a file or directory by its path, as UEFI firmware opens one.
#ifndef MBRTOOLS_FAT_PATH_H
#define MBRTOOLS_FAT_PATH_H

#include <vector>

#include "fat_directory.h"

// The first entry of the directory whose name is name, ignoring case, or
// whose 8.3 name is the one name stands for.
FatError findInDirectory(FatFileSystem& fs, const FatDirectory& directory, const FatString& name, FatEntry* found);

// Each name of the path in turn from the root: every one but the last must
// be a directory.
FatError findPath(FatFileSystem& fs, const std::vector<FatString>& names, FatEntry* found);

#endif
