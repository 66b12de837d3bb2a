// The index of the sectors read from inside the partitions, and the look-up of
// code in it.
#include "verdict/partition_code.h"

#include <string.h>

#include <new>

#include "bootio.h"
#include "le.h"

namespace {

// Pieces at every sixteenth byte of a sector; code is looked up at each of its
// first sixteen offsets, so one of them lies on a piece wherever the loader
// put the code.
constexpr unsigned pieceStride = 16;
constexpr unsigned piecesPerSector = TraceDisk::bytesPerSector / pieceStride;
// Sectors indexed at most: GRUB's modules and a kernel's first megabytes,
// 16 MiB of slots.
constexpr uint64_t indexedSectorLimit = 16384;
constexpr size_t slotCount = 1u << 20;  // twice the pieces of the sectors indexed
// Code shorter than this is too common to tell where it came from; of longer
// code this much must be as read, the rest being what a relocation patched.
constexpr size_t shortestCode = 24;

uint64_t mix(uint64_t piece)
{
    piece ^= piece >> 33;
    piece *= 0xff51afd7ed558ccdull;
    piece ^= piece >> 33;
    return piece;
}

// Runs of one byte (zeros, padding) are everywhere; they tell nothing.
bool isTelling(uint64_t piece)
{
    const uint64_t repeated = (piece & 0xFF) * 0x0101010101010101ull;
    return piece != repeated;
}

}  // namespace

void PartitionCodeIndex::setPartitions(const std::vector<PartitionStart>& partitions)
{
    // The protective entry of a GUID partition table covers the whole disk:
    // the partitions are its table's own.
    for (const PartitionStart& partition : partitions)
        if (!partition.bootLoaderArea && (partition.guid || partition.systemId != guidProtectiveId))
            partitions_.push_back(partition);
}

const PartitionStart* PartitionCodeIndex::partitionOf(uint64_t lba) const
{
    for (const PartitionStart& partition : partitions_)
        if (lba >= partition.sector && lba - partition.sector < partition.sectors)
            return &partition;
    return nullptr;
}

void PartitionCodeIndex::insert(uint64_t piece, uint64_t position)
{
    for (size_t slot = mix(piece) & (slotCount - 1);; slot = (slot + 1) & (slotCount - 1)) {
        if (slots_[slot].piece == piece)
            return;  // the first place it was read is where it came from
        if (slots_[slot].piece == 0) {
            slots_[slot] = Slot{piece, position};
            return;
        }
    }
}

void PartitionCodeIndex::noteRead(uint64_t lba, const uint8_t bytes[TraceDisk::bytesPerSector])
{
    // Sector 0, inside an entry that begins there, is the boot record itself.
    if (lba == 0 || indexed_ >= indexedSectorLimit || !partitionOf(lba))
        return;
    if (!slots_) {
        slots_.reset(static_cast<Slot*>(calloc(slotCount, sizeof(Slot))));
        if (!slots_)
            throw std::bad_alloc();
    }
    ++indexed_;
    for (unsigned k = 0; k < piecesPerSector; ++k) {
        const uint64_t piece = le64(bytes + k * pieceStride);
        if (isTelling(piece))
            insert(piece, lba * TraceDisk::bytesPerSector + k * pieceStride);
    }
}

// At least three quarters of the code's bytes are the bytes read at position.
bool PartitionCodeIndex::matches(const uint8_t* code, size_t size, uint64_t position, const TraceDisk& disk) const
{
    uint8_t read[2 * TraceDisk::bytesPerSector];
    const uint64_t lba = position / TraceDisk::bytesPerSector;
    const size_t offset = position % TraceDisk::bytesPerSector;
    if (!disk.peek(lba, read))
        return false;
    size_t available = TraceDisk::bytesPerSector - offset;
    if (available < size && disk.peek(lba + 1, read + TraceDisk::bytesPerSector))
        available += TraceDisk::bytesPerSector;
    const size_t count = size < available ? size : available;
    if (count < shortestCode)
        return false;
    size_t same = 0;
    for (size_t k = 0; k < count; ++k)
        same += code[k] == read[offset + k];
    return same * 4 >= count * 3;
}

bool PartitionCodeIndex::find(const uint8_t* code, size_t size, const TraceDisk& disk,
                              const PartitionStart** partition, uint64_t* lba) const
{
    if (!slots_ || size < shortestCode)
        return false;
    for (size_t start = 0; start < pieceStride && start + 8 <= size; ++start) {
        const uint64_t piece = le64(code + start);
        if (!isTelling(piece))
            continue;
        for (size_t slot = mix(piece) & (slotCount - 1); slots_[slot].piece != 0;
             slot = (slot + 1) & (slotCount - 1)) {
            if (slots_[slot].piece != piece || slots_[slot].position < start)
                continue;
            const uint64_t position = slots_[slot].position - start;
            if (!matches(code, size, position, disk))
                break;
            *lba = position / TraceDisk::bytesPerSector;
            *partition = partitionOf(*lba);
            return *partition != nullptr;
        }
    }
    return false;
}
