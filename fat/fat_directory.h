// A FAT directory read entry by entry as UEFI firmware reads it, each entry
// with the name the firmware gives it: its long name when the pieces before
// it are whole, else its 8.3 name.
#ifndef MBRTOOLS_FAT_DIRECTORY_H
#define MBRTOOLS_FAT_DIRECTORY_H

#include <stdint.h>

#include "fat_file_system.h"
#include "fat_layout.h"
#include "fat_name.h"

struct FatDirectory {
    bool fixedRoot;         // FAT12's and FAT16's root, in its fixed place
    uint64_t firstCluster;  // else its chain's first cluster
    uint64_t bytes;         // its size as the firmware counts it
};

// The root directory: the fixed one, or FAT32's chain.
FatError openRootDirectory(FatFileSystem& fs, FatDirectory* directory);

// The directory whose chain starts at cluster, sized as the firmware sizes
// it: every cluster of the chain until its end mark; none when a link of it
// is free or bad.
FatError openDirectory(FatFileSystem& fs, uint64_t cluster, FatDirectory* directory);

struct FatEntry {
    FatString name;  // the long name, else the 8.3 name as text
    uint8_t shortName[fatShortNameLength];
    uint8_t attributes;
    uint64_t cluster;
    uint32_t size;
    bool isDirectory() const { return (attributes & fatAttributeDirectory) != 0; }
};

// The entries the firmware lists: not deleted, not a volume label, not a
// piece of a long name; up to the first entry that starts with 00h or the
// directory's end.
class FatDirectoryWalk {
public:
    FatDirectoryWalk(FatFileSystem& fs, const FatDirectory& directory)
        : fs_(fs), directory_(directory), cluster_(directory.firstCluster)
    {
    }
    // False at the end; error() then tells whether the end was the
    // directory's own or a failure.
    bool next(FatEntry* entry);
    FatError error() const { return error_; }

private:
    bool readRaw(uint64_t index, uint8_t raw[32]);
    // The long name whose pieces lie just before the 8.3 entry just read,
    // false when they are not whole.
    bool longNameBefore(const uint8_t shortName[fatShortNameLength], FatString* name) const;

    FatFileSystem& fs_;
    FatDirectory directory_;
    uint64_t index_ = 0;  // the next entry to read
    uint64_t cluster_;                // the chain's cluster number clusterIndex_
    uint64_t clusterIndex_ = 0;
    FatError error_ = FatError::none;
    // The firmware takes a long name of at most 20 pieces; the entries kept
    // are those pieces and the 8.3 entry they lie before.
    enum { mostLongNamePieces = 20, window = mostLongNamePieces + 1 };
    uint8_t previous_[window][32];  // the entries before index_, most recent at (index_ - 1) % window
};

#endif
