// FAT directories, entry by entry, with long names put together as the
// firmware puts them together.
#include "fat_directory.h"

#include <string.h>

#include "fat_table.h"
#include "le.h"

// Sizes a directory first and then lists it. Opening follows the cluster chain once to count its
// bytes; FatDirectoryWalk takes that size as its limit and follows the chain again, cluster by
// cluster, as next asks readRaw for one raw entry after another. Raw entries stay for a while in
// the ring previous_, from which longNameBefore gathers the long name once its 8.3 entry turns up.
// Both passes draw on the allowances in fs.bounds, which are shared by whatever else uses the same
// fs.
FatError openRootDirectory(FatFileSystem& fs, FatDirectory* directory)
{
    if (fs.volume.type != FatType::fat32) {
        *directory = {true, 0, (uint64_t)fs.volume.rootEntries * sizeof(FatDirEntry)};
        return FatError::none;
    }
    return openDirectory(fs, fs.volume.rootCluster, directory);
}

FatError openDirectory(FatFileSystem& fs, uint64_t cluster, FatDirectory* directory)
{
    *directory = {false, cluster, 0};
    // The size stays 0, so a walk over this directory ends at once and without an error.
    if (cluster == 0)
        return FatError::none;  // ".." of a directory in the root, among others
    // A chain longer than the volume has clusters has met one of them again.
    const uint64_t longest = fs.volume.clusterCount + 1;
    uint64_t bytes = 0, steps = 0;
    for (uint64_t at = cluster;;) {
        if (fs.bounds.chainSteps == 0)
            return FatError::bounds;
        --fs.bounds.chainSteps;
        if (++steps > longest)
            return FatError::loops;
        bytes += fs.volume.clusterBytes;
        const FatLink link = fatLink(fs, at);
        // The sum in bytes is stored only after the end mark, so the directory keeps its size of 0
        // here, however many good clusters came before.
        if (link.kind == FatLink::unused || link.kind == FatLink::bad)
            return FatError::none;  // the firmware takes such a directory for an empty one
        if (link.kind == FatLink::end)
            break;
        at = link.cluster;
    }
    directory->bytes = bytes;
    return FatError::none;
}

// Turns an entry's index into a byte offset and reads its 32 bytes. In a chain, cluster_ only
// moves forward, so index must not fall from one call to the next. With 4096-byte clusters, 128
// entries fit in one: index 130 is entry 2 of the chain's cluster 1, 64 bytes into it.
bool FatDirectoryWalk::readRaw(uint64_t index, uint8_t raw[32])
{
    const FatVolume& volume = fs_.volume;
    uint64_t offset;
    if (directory_.fixedRoot) {
        offset = volume.rootOffset + index * 32;
    } else {
        const uint64_t perCluster = volume.clusterBytes / 32;
        while (clusterIndex_ < index / perCluster) {
            if (fs_.bounds.chainSteps == 0) {
                error_ = FatError::bounds;
                return false;
            }
            --fs_.bounds.chainSteps;
            const FatLink link = fatLink(fs_, cluster_);
            if (link.kind != FatLink::next) {
                error_ = FatError::damaged;
                return false;
            }
            cluster_ = link.cluster;
            ++clusterIndex_;
        }
        // The loop does not run for entries in the first cluster, so that cluster's number is
        // checked here before an offset is made from it.
        if (!isDataCluster(volume, cluster_)) {
            error_ = FatError::damaged;
            return false;
        }
        offset = clusterOffset(volume, cluster_) + index % perCluster * 32;
    }
    if (!fs_.reader.read(offset, raw, 32)) {
        error_ = fs_.reader.disk().spent() ? FatError::bounds : FatError::damaged;
        return false;
    }
    return true;
}

bool FatDirectoryWalk::longNameBefore(const uint8_t shortName[fatShortNameLength], FatString* name) const
{
    const uint64_t at = index_ - 1;  // the 8.3 entry's own index
    const uint8_t checksum = shortNameChecksum(shortName);
    FatString pieces;
    for (unsigned ordinal = 1;; ++ordinal) {
        if (ordinal > at || ordinal > mostLongNamePieces)
            return false;
        FatLongNameEntry piece;
        memcpy(&piece, previous_[(at - ordinal) % window], sizeof piece);
        if (piece.attributes != fatAttributeLongName || le16(piece.mustBeZero) != 0 ||
            piece.checksum != checksum || (piece.ordinal & ~fatLastLongNamePiece) != ordinal)
            return false;
        for (int k = 0; k < 5; ++k)
            pieces += (char16_t)le16(piece.name1 + 2 * k);
        for (int k = 0; k < 6; ++k)
            pieces += (char16_t)le16(piece.name2 + 2 * k);
        for (int k = 0; k < 2; ++k)
            pieces += (char16_t)le16(piece.name3 + 2 * k);
        if (piece.ordinal & fatLastLongNamePiece)
            break;
    }
    // Whole pieces make the name even when it is empty; it ends at its first NUL.
    const size_t end = pieces.find(u'\0');
    pieces.resize(end == FatString::npos ? pieces.size() : end);
    *name = pieces;
    return true;
}

bool FatDirectoryWalk::next(FatEntry* entry)
{
    for (;;) {
        if (error_ != FatError::none || index_ >= directory_.bytes / 32)
            return false;
        if (fs_.bounds.entries == 0) {
            error_ = FatError::bounds;
            return false;
        }
        --fs_.bounds.entries;
        // The entry is read straight into the ring, so a long name's pieces, which are skipped
        // below for their volume label bit, are still there when their 8.3 entry arrives.
        uint8_t* raw = previous_[index_ % window];
        if (!readRaw(index_, raw))
            return false;
        ++index_;
        FatDirEntry found;
        memcpy(&found, raw, sizeof found);
        if (found.name[0] == fatDeletedEntry || (found.attributes & fatAttributeVolumeId) != 0)
            continue;
        if (found.name[0] == fatEndOfDirectory) {
            // Moving to the end makes later calls return false too, with error() still none.
            index_ = directory_.bytes / 32;
            return false;
        }
        memcpy(entry->shortName, found.name, sizeof entry->shortName);
        entry->attributes = found.attributes;
        // Only FAT32 uses the high half of the cluster number; elsewhere it is ignored. A high
        // half of 2 and a low half of 5 give cluster 131077.
        const uint64_t high = fs_.volume.type == FatType::fat32 ? le16(found.clusterHigh) : 0;
        entry->cluster = high << 16 | le16(found.clusterLow);
        entry->size = le32(found.fileSize);
        if (!longNameBefore(found.name, &entry->name))
            entry->name = shortNameText(found.name, found.caseFlags);
        return true;
    }
}
