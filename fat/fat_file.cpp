// The start of a file, and its chain checked to its size.
#include "fat_file.h"

#include "fat_table.h"

// Follows the file's chain for as many clusters as its size needs, copying bytes until count is
// reached and only checking the clusters after that. An empty file needs no cluster, so it
// succeeds with *got at 0 and its first cluster unexamined. On an error, *got tells how much was
// copied before it.
FatError readFileStart(FatFileSystem& fs, const FatEntry& file, uint8_t* bytes, size_t count, size_t* got)
{
    const FatVolume& volume = fs.volume;
    // Rounds up: 5000 bytes in 4096-byte clusters need 2. The 64-bit sum cannot wrap for sizes
    // near 4 GiB.
    const uint64_t clusters = ((uint64_t)file.size + volume.clusterBytes - 1) / volume.clusterBytes;
    const uint64_t readable = fs.reader.readableBytes();
    *got = 0;
    uint64_t cluster = file.cluster;
    for (uint64_t k = 0; k < clusters; ++k) {
        if (!isDataCluster(volume, cluster) || clusterOffset(volume, cluster) + volume.clusterBytes > readable)
            return FatError::damaged;
        const uint64_t done = k * volume.clusterBytes;
        if (done < count && done < file.size) {
            // With that file and a count of 4500, the first pass takes 4096 bytes and the second
            // 404.
            size_t take = volume.clusterBytes;
            if (take > count - done)
                take = count - (size_t)done;
            if (take > file.size - done)
                take = (size_t)(file.size - done);
            if (!fs.reader.read(clusterOffset(volume, cluster), bytes + done, take))
                return fs.reader.disk().spent() ? FatError::bounds : FatError::damaged;
            *got += take;
        }
        // The last needed cluster's link is not looked at, so a chain that runs on past the file's
        // size is accepted.
        if (k + 1 == clusters)
            break;
        if (fs.bounds.chainSteps == 0)
            return FatError::bounds;
        --fs.bounds.chainSteps;
        const FatLink link = fatLink(fs, cluster);
        if (link.kind != FatLink::next)
            return FatError::damaged;
        cluster = link.cluster;
    }
    return FatError::none;
}
