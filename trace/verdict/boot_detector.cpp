// The boot detector: a partition's first sector run at 0000:7C00 is a boot of
// that partition, and so is code read from inside a partition run by a next
// stage; code run from other sectors the code read is its next stage.
#include "verdict/boot_detector.h"

#include <string.h>

#include "pc/memory_map.h"

namespace {

// A loader may patch the parameter block of the boot sector it loaded before
// it jumps to it (the drive number, the hidden sectors, the geometry), as
// FreeDOS's MBR and many boot managers do: the block of a FAT32 file system
// reaches furthest, from byte 3 to byte 89.
enum : unsigned { parameterBlockFirst = 3, parameterBlockEnd = 0x5A };

enum class SectorMatch { none, patched, exact };

enum : uint32_t { pageBytes = 4096 };
// The boot code's pages kept as they were at the first read from inside a
// partition: more than any boot code runs in before that (GRUB some dozens),
// a megabyte at most.
constexpr size_t ownPagesKept = 256;

SectorMatch compareBootSector(const uint8_t* read, const uint8_t* loaded)
{
    if (memcmp(read, loaded, 512) == 0)
        return SectorMatch::exact;
    const bool restSame = memcmp(read, loaded, parameterBlockFirst) == 0 &&
                          memcmp(read + parameterBlockEnd, loaded + parameterBlockEnd, 512 - parameterBlockEnd) == 0;
    return restSame ? SectorMatch::patched : SectorMatch::none;
}

}  // namespace

BootDetector::BootDetector(Processor& cpu, TraceDisk& disk, TraceEnding& ending, TraceReport& report)
    : cpu_(cpu), disk_(disk), ending_(ending), report_(report), codeBeforeReads_(memoryTop >> 12, false)
{
}

void BootDetector::findPartitions(const uint8_t sector0[512])
{
    const std::vector<PartitionStart> all = findPartitionStarts(disk_, sector0);
    partitionCode_.setPartitions(all);
    // A boot loader's own area is where its next stage comes from; an entry
    // that begins at sector 0 (a hybrid ISO's, which covers the image) has
    // the boot record for its first sector, which the BIOS starts itself.
    for (const PartitionStart& partition : all) {
        if (partition.bootLoaderArea || partition.sector == 0)
            continue;
        partitions_.push_back(partition);
        ownSectors_.push_back(partition.sector);
    }
}

void BootDetector::noteSectorRead(uint64_t lba, const uint8_t* bytes)
{
    bool own = lba == 0;
    for (uint64_t sector : ownSectors_)
        own = own || sector == lba;
    if (!own)
        otherSectorRead_ = true;
    const bool first = !partitionCode_.anyRead();
    partitionCode_.noteRead(lba, bytes);
    kernels_.noteRead(lba, bytes);
    // The BIOS stores the sector only after this.
    if (first && partitionCode_.anyRead())
        keepOwnPages();
}

void BootDetector::keepOwnPages()
{
    for (uint64_t page = 0; page < codeBeforeReads_.size() && ownPages_.size() < ownPagesKept; ++page) {
        if (!codeBeforeReads_[page])
            continue;
        std::vector<uint8_t> bytes(pageBytes);
        if (cpu_.read((uint32_t)(page * pageBytes), bytes.data(), bytes.size()))
            ownPages_[page] = bytes;
    }
}

bool BootDetector::isOwnCode(uint64_t address, const uint8_t* code, size_t size) const
{
    const uint64_t page = address / pageBytes;
    if (!codeBeforeReads_[page])
        return false;
    const auto kept = ownPages_.find(page);
    if (kept == ownPages_.end())
        return true;
    const size_t offset = address % pageBytes;
    const size_t compared = size < pageBytes - offset ? size : pageBytes - offset;
    return memcmp(kept->second.data() + offset, code, compared) == 0;
}

void BootDetector::started(const PartitionStart& partition, TraceEnd end)
{
    report_.partition = partition.number;
    report_.guidPartition = partition.guid ? 1 : 0;
    report_.partitionSystemId = partition.systemId;
    report_.sector = partition.sector;
    ending_.end(end);
}

void BootDetector::checkBootSector()
{
    if (!started_) {
        started_ = true;  // the BIOS starting sector 0 itself
        cpu_.read(bootAddress, checkedHead_, sizeof checkedHead_);
        return;
    }
    // A loop through 0000:7C00 must not cost a look at the disk each time: look
    // again only when the code has read the disk or changed what starts there.
    uint8_t head[sizeof checkedHead_];
    if (!cpu_.read(bootAddress, head, sizeof head) ||
        (disk_.readCount() == checkedReads_ && memcmp(head, checkedHead_, sizeof head) == 0))
        return;
    checkedReads_ = disk_.readCount();
    memcpy(checkedHead_, head, sizeof head);
    uint8_t loaded[512], first[512];
    if (!cpu_.read(bootAddress, loaded, sizeof loaded))
        return;
    const PartitionStart* best = nullptr;
    SectorMatch bestMatch = SectorMatch::none;
    for (const PartitionStart& partition : partitions_) {
        if (!disk_.peek(partition.sector, first))
            continue;
        const SectorMatch match = compareBootSector(first, loaded);
        if (match == SectorMatch::none)
            continue;
        // Two partitions may begin alike: the one as it is read beats one
        // patched, and the one the code read beats one it did not.
        const bool better = !best || match > bestMatch ||
                            (match == bestMatch && disk_.wasRead(partition.sector) && !disk_.wasRead(best->sector));
        if (better) {
            best = &partition;
            bestMatch = match;
        }
    }
    if (best) {
        started(*best, TraceEnd::startedPartition);
        return;
    }
    uint64_t lba = 0;
    if (!report_.hasNextStage && disk_.findRead(loaded, ownSectors_, &lba)) {
        report_.hasNextStage = 1;
        report_.nextStageSector = lba;
    }
}

void BootDetector::checkNextStage(uint64_t address)
{
    lastChunk_ = address >> 9;
    uint8_t bytes[512];
    uint64_t lba = 0;
    const uint32_t windows[2] = {(uint32_t)address & ~511u, (uint32_t)address};
    for (uint32_t window : windows) {
        if (cpu_.read(window, bytes, sizeof bytes) && disk_.findRead(bytes, ownSectors_, &lba)) {
            report_.hasNextStage = 1;
            report_.nextStageSector = lba;
            return;
        }
    }
}

void BootDetector::checkNewCode(uint64_t address)
{
    KernelProtocol protocol = KernelProtocol::linuxRealMode;
    uint64_t kernelSector = 0;
    if (kernels_.entered(cpu_, disk_, address, &protocol, &kernelSector)) {
        report_.codeSector = kernelSector;
        TraceEndDetail detail = TraceEndDetail();
        detail.number = (int32_t)protocol;
        ending_.end(TraceEnd::startedKernel, detail);
        return;
    }
    const uint64_t page = address / pageBytes;
    if (page >= codeBeforeReads_.size())
        return;
    if (!partitionCode_.anyRead()) {
        codeBeforeReads_[page] = true;
        return;
    }
    // A partition's first sector run at 0000:7C00 is the boot sector's start,
    // which checkBootSector tells.
    uint8_t code[PartitionCodeIndex::lookedUpBytes];
    if (address == bootAddress || !cpu_.read((uint32_t)address, code, sizeof code) ||
        isOwnCode(address, code, sizeof code))
        return;
    const PartitionStart* partition = nullptr;
    uint64_t lba = 0;
    if (partitionCode_.find(code, sizeof code, disk_, &partition, &lba)) {
        report_.codeSector = lba;
        started(*partition, TraceEnd::ranPartitionCode);
    }
}
