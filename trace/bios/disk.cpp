// Interrupt 13h for drive 80h, the traced disk: reads come from the disk,
// writes go to memory only, as the firmware's disk services answer them.
#include <string.h>

#include "bios/int13_records.h"
#include "bios/services.h"
#include "le.h"

namespace {

enum : uint8_t {
    statusOk = 0x00,
    statusBadParameter = 0x01,
    statusSectorNotFound = 0x04,
    statusDmaBoundary = 0x09,
    hardDisk = 0x80,
};

enum : uint32_t {
    // The firmware moves at most 64 KiB in one call, as a DMA transfer would.
    maxTransferSectors = 0x10000 / TraceDisk::bytesPerSector,
    // The BIOS's own area is read-only once it has started the boot: a read
    // over it stores nothing there.
    biosAreaStart = 0xF0000,
    biosAreaEnd = 0x100000,
};

// The status is also the one function 01h gives back.
bool answer(PcState& pc, BiosRegisters& r, uint8_t status)
{
    pc.lastDiskStatus = status;
    return answerWith(r, status);
}

bool isTracedDisk(const BiosRegisters& r) { return (uint8_t)r.edx == hardDisk; }

enum class Transfer { read, write, verify };

// Stores a sector read into memory, all but the part over the BIOS's area.
bool storeSector(PcState& pc, uint32_t address, const uint8_t* bytes)
{
    const uint32_t end = address + TraceDisk::bytesPerSector;
    if (end <= biosAreaStart || address >= biosAreaEnd)
        return pc.writeMemory(address, bytes, TraceDisk::bytesPerSector);
    const bool below = address >= biosAreaStart || pc.writeMemory(address, bytes, biosAreaStart - address);
    const bool above = end <= biosAreaEnd || pc.writeMemory(biosAreaEnd, bytes + (biosAreaEnd - address),
                                                             end - biosAreaEnd);
    return below && above;
}

// Moves count sectors from lba on between the disk and memory at address.
// Returns the status and the number of sectors done.
uint8_t transfer(PcState& pc, Transfer kind, uint64_t lba, uint32_t count, uint32_t address,
                 uint32_t* done)
{
    uint8_t bytes[TraceDisk::bytesPerSector];
    for (*done = 0; *done < count; ++*done, ++lba, address += sizeof bytes) {
        ++pc.call.sectors;
        if (kind == Transfer::verify) {
            if (lba >= pc.disk.sectorCount())
                return statusSectorNotFound;
            continue;
        }
        pc.noteActivity();
        if (kind == Transfer::read) {
            if (!pc.disk.read(lba, bytes))
                return statusSectorNotFound;
            pc.noteSectorRead(lba, bytes);
            if (!storeSector(pc, address, bytes))
                return statusDmaBoundary;
        } else {
            if (!pc.readMemory(address, bytes, sizeof bytes))
                return statusDmaBoundary;
            if (!pc.disk.write(lba, bytes))
                return statusSectorNotFound;
        }
    }
    return statusOk;
}

bool transferChs(PcState& pc, BiosRegisters& r, Transfer kind)
{
    if (!isTracedDisk(r))
        return answer(pc, r, statusBadParameter);
    const unsigned count = r.al();
    const ChsAddress address = chsFromRegisters(r.cx(), (uint8_t)(r.edx >> 8));
    if (kind == Transfer::read && count != 0)
        pc.disk.noteChsRead(address);
    uint64_t lba = 0;
    if (count == 0 || count > maxTransferSectors || address.cylinder >= pc.disk.geometry().cylinders ||
        !chsToLba(pc.disk.geometry(), address, &lba))
        return answer(pc, r, statusBadParameter);
    uint32_t done = 0;
    uint8_t status = transfer(pc, kind, lba, count, PcState::linear(r.es, r.bx()), &done);
    r.setAl((uint8_t)done);
    return answer(pc, r, status);
}

struct DiskAddressPacket {
    uint32_t at;  // where the packet is
    uint8_t size;
    uint16_t count;
    uint32_t buffer;  // linear address
    uint64_t lba;
};

bool readPacket(PcState& pc, const BiosRegisters& r, DiskAddressPacket* packet)
{
    Int13Packet bytes = Int13Packet();
    packet->at = PcState::linear(r.ds, r.si());
    if (!pc.readMemory(packet->at, &bytes, int13ShortPacket))
        return false;
    packet->size = bytes.size;
    packet->count = le16(bytes.count);
    const uint16_t offset = le16(bytes.bufferOffset);
    const uint16_t segment = le16(bytes.bufferSegment);
    packet->lba = le64(bytes.lba);
    packet->buffer = PcState::linear(segment, offset);
    // FFFF:FFFF in a long packet means: the buffer's flat address follows.
    if (offset == 0xFFFF && segment == 0xFFFF && packet->size >= sizeof bytes &&
        pc.readMemory(packet->at + int13ShortPacket, bytes.flatBuffer, sizeof bytes.flatBuffer)) {
        const uint64_t flat = le64(bytes.flatBuffer);
        packet->buffer = flat > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)flat;
    }
    return packet->size >= int13ShortPacket;
}

bool transferLba(PcState& pc, BiosRegisters& r, Transfer kind)
{
    DiskAddressPacket packet;
    if (!isTracedDisk(r) || !readPacket(pc, r, &packet) || packet.lba >= pc.disk.sectorCount())
        return answer(pc, r, statusBadParameter);
    if (packet.count == 0)
        return answer(pc, r, statusOk);
    uint32_t done = 0;
    uint8_t status = statusDmaBoundary;
    if (packet.count <= maxTransferSectors)
        status = transfer(pc, kind, packet.lba, packet.count, packet.buffer, &done);
    uint8_t doneBytes[sizeof Int13Packet().count];
    putLe16(doneBytes, (uint16_t)done);
    pc.writeMemory(packet.at + offsetof(Int13Packet, count), doneBytes, sizeof doneBytes);
    return answer(pc, r, status);
}

}  // namespace

// int 13h functions 00h and 0Dh: reset the disk.
bool diskReset(PcState& pc, BiosRegisters& r) { return answer(pc, r, statusOk); }

// int 13h functions 09h, 0Ch, 10h, 11h, 14h, 45h, 46h and 49h: set the
// parameters, seek, drive ready, recalibrate, controller diagnostic, lock,
// eject, media changed: success for the traced disk.
bool diskSucceed(PcState& pc, BiosRegisters& r)
{
    return answer(pc, r, isTracedDisk(r) ? statusOk : statusBadParameter);
}

// int 13h function 01h: the status of the last call.
bool diskStatus(PcState& pc, BiosRegisters& r)
{
    const uint8_t last = pc.lastDiskStatus;
    r.setAl(last);
    return answer(pc, r, last);
}

// int 13h function 02h: read sectors by cylinder, head and sector.
bool diskReadChs(PcState& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::read); }
// int 13h function 03h: write sectors by cylinder, head and sector.
bool diskWriteChs(PcState& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::write); }
// int 13h function 04h: verify sectors by cylinder, head and sector.
bool diskVerifyChs(PcState& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::verify); }
// int 13h function 42h: extended read, by the disk address packet.
bool diskReadLba(PcState& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::read); }
// int 13h function 43h: extended write.
bool diskWriteLba(PcState& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::write); }
// int 13h functions 44h and 47h: extended verify and seek.
bool diskVerifyLba(PcState& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::verify); }

// int 13h function 08h: the drive's parameters.
bool diskParameters(PcState& pc, BiosRegisters& r)
{
    if (!isTracedDisk(r))
        return answer(pc, r, statusBadParameter);
    const DiskGeometry& g = pc.disk.geometry();
    // The firmware keeps the last cylinder back, as a PC BIOS does for its
    // diagnostics, and counts in 16 bits.
    unsigned lastCylinder = (uint16_t)(g.cylinders - 2);
    if (lastCylinder > 1023)
        lastCylinder = 1023;
    r.setAl(0);
    r.setCx((uint16_t)((lastCylinder & 0xFF) << 8 | (lastCylinder >> 2 & 0xC0) | g.sectorsPerTrack));
    r.setDx((uint16_t)((g.heads - 1) << 8 | 1));  // one hard disk
    return answer(pc, r, statusOk);
}

// int 13h function 15h: the disk's type and size.
bool diskType(PcState& pc, BiosRegisters& r)
{
    if (!isTracedDisk(r))
        return answer(pc, r, statusBadParameter);
    // The sectors that CHS calls reach, less the cylinder kept back.
    const DiskGeometry& g = pc.disk.geometry();
    const uint32_t reached = (uint32_t)(uint16_t)(g.cylinders - 1) * g.heads * g.sectorsPerTrack;
    r.setCx((uint16_t)(reached >> 16));
    r.setDx((uint16_t)reached);
    answer(pc, r, statusOk);
    r.setAh(0x03);  // a fixed disk, in place of the status
    return true;
}

// int 13h function 41h: are the extensions there?
bool diskExtensionsCheck(PcState& pc, BiosRegisters& r)
{
    if (!isTracedDisk(r) || r.bx() != 0x55AA)
        return answer(pc, r, statusBadParameter);
    r.setBx(0xAA55);
    r.setCx(0x0007);  // packet calls, locking and ejecting, and the drive parameters call
    answer(pc, r, statusOk);
    r.setAh(0x30);    // version 3.0, in place of the status
    return true;
}

// int 13h function 48h: the extended drive parameters.
bool diskExtendedParameters(PcState& pc, BiosRegisters& r)
{
    uint8_t header[2];
    const uint32_t at = PcState::linear(r.ds, r.si());
    if (!isTracedDisk(r) || !pc.readMemory(at, header, 2))
        return answer(pc, r, statusBadParameter);
    const unsigned size = le16(header);
    if (size < int13ShortDriveParameters)
        return answer(pc, r, statusBadParameter);
    // The disk's own geometry, not the translated one; valid when it reaches
    // the whole disk.
    const DiskGeometry& g = pc.disk.physicalGeometry();
    const bool reachesAll = pc.disk.sectorCount() <= (uint64_t)g.heads * g.sectorsPerTrack * 0x3FFF;
    Int13DriveParameters table = Int13DriveParameters();
    const unsigned answered = size >= sizeof table ? (unsigned)sizeof table : (unsigned)int13ShortDriveParameters;
    putLe16(table.size, (uint16_t)answered);
    putLe16(table.flags, reachesAll ? 0x0002 : 0x0000);  // whether the geometry is valid
    putLe32(table.cylinders, reachesAll ? g.cylinders : 0x3FFF);
    putLe32(table.heads, g.heads);
    putLe32(table.sectorsPerTrack, g.sectorsPerTrack);
    putLe64(table.sectors, pc.disk.sectorCount());
    putLe16(table.bytesPerSector, TraceDisk::bytesPerSector);
    putLe32(table.deviceParameters, 0xFFFFFFFFu);  // no device parameter table
    pc.writeMemory(at, &table, answered);
    return answer(pc, r, statusOk);
}

// int 13h function 4Bh: the status of a CD-ROM's disk emulation.
bool diskEmulationStatus(PcState& pc, BiosRegisters& r)
{
    // A hard disk, not a CD-ROM booted in disk emulation.
    return answer(pc, r, statusBadParameter);
}
