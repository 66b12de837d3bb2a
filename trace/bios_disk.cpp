// Interrupt 13h for drive 80h, the traced disk: reads come from the disk,
// writes go to memory only, as the firmware's disk services answer them.
#include <string.h>

#include "bios_services.h"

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

bool answer(PcMachine& pc, BiosRegisters& r, uint8_t status)
{
    r.setAh(status);
    r.carry = status != statusOk;
    pc.lastDiskStatus = status;
    return true;
}

bool isTracedDisk(const BiosRegisters& r) { return (uint8_t)r.edx == hardDisk; }

enum class Transfer { read, write, verify };

// Stores a sector read into memory, all but the part over the BIOS's area.
bool storeSector(PcMachine& pc, uint32_t address, const uint8_t* bytes)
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
uint8_t transfer(PcMachine& pc, Transfer kind, uint64_t lba, uint32_t count, uint32_t address,
                 uint32_t* done)
{
    uint8_t bytes[TraceDisk::bytesPerSector];
    for (*done = 0; *done < count; ++*done, ++lba, address += sizeof bytes) {
        if (kind == Transfer::verify) {
            if (lba >= pc.disk.sectorCount())
                return statusSectorNotFound;
            continue;
        }
        pc.noteActivity();
        if (kind == Transfer::read) {
            if (!pc.disk.read(lba, bytes))
                return statusSectorNotFound;
            pc.noteSectorRead(lba);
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

bool transferChs(PcMachine& pc, BiosRegisters& r, Transfer kind)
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
    uint8_t status = transfer(pc, kind, lba, count, PcMachine::linear(r.es, r.bx()), &done);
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

bool readPacket(PcMachine& pc, const BiosRegisters& r, DiskAddressPacket* packet)
{
    uint8_t bytes[24] = {};
    packet->at = PcMachine::linear(r.ds, r.si());
    if (!pc.readMemory(packet->at, bytes, 16))
        return false;
    packet->size = bytes[0];
    packet->count = (uint16_t)(bytes[2] | bytes[3] << 8);
    const uint16_t offset = (uint16_t)(bytes[4] | bytes[5] << 8);
    const uint16_t segment = (uint16_t)(bytes[6] | bytes[7] << 8);
    packet->lba = 0;
    for (int k = 7; k >= 0; --k)
        packet->lba = packet->lba << 8 | bytes[8 + k];
    packet->buffer = PcMachine::linear(segment, offset);
    // FFFF:FFFF in a long packet means: the buffer's flat address follows.
    if (offset == 0xFFFF && segment == 0xFFFF && packet->size >= 0x18 &&
        pc.readMemory(packet->at + 16, bytes + 16, 8)) {
        uint64_t flat = 0;
        for (int k = 7; k >= 0; --k)
            flat = flat << 8 | bytes[16 + k];
        packet->buffer = flat > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)flat;
    }
    return packet->size >= 0x10;
}

bool transferLba(PcMachine& pc, BiosRegisters& r, Transfer kind)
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
    const uint8_t doneBytes[2] = {(uint8_t)done, (uint8_t)(done >> 8)};
    pc.writeMemory(packet.at + 2, doneBytes, 2);
    return answer(pc, r, status);
}

void putLittleEndian(uint8_t* at, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k, value >>= 8)
        at[k] = (uint8_t)value;
}

}  // namespace

bool diskReset(PcMachine& pc, BiosRegisters& r) { return answer(pc, r, statusOk); }

bool diskSucceed(PcMachine& pc, BiosRegisters& r)
{
    return answer(pc, r, isTracedDisk(r) ? statusOk : statusBadParameter);
}

bool diskStatus(PcMachine& pc, BiosRegisters& r)
{
    const uint8_t last = pc.lastDiskStatus;
    r.setAl(last);
    return answer(pc, r, last);
}

bool diskReadChs(PcMachine& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::read); }
bool diskWriteChs(PcMachine& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::write); }
bool diskVerifyChs(PcMachine& pc, BiosRegisters& r) { return transferChs(pc, r, Transfer::verify); }
bool diskReadLba(PcMachine& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::read); }
bool diskWriteLba(PcMachine& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::write); }
bool diskVerifyLba(PcMachine& pc, BiosRegisters& r) { return transferLba(pc, r, Transfer::verify); }

bool diskParameters(PcMachine& pc, BiosRegisters& r)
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

bool diskType(PcMachine& pc, BiosRegisters& r)
{
    if (!isTracedDisk(r))
        return answer(pc, r, statusBadParameter);
    // The sectors that CHS calls reach, less the cylinder kept back.
    const DiskGeometry& g = pc.disk.geometry();
    const uint32_t reached = (uint32_t)(uint16_t)(g.cylinders - 1) * g.heads * g.sectorsPerTrack;
    r.setCx((uint16_t)(reached >> 16));
    r.setDx((uint16_t)reached);
    r.setAh(0x03);  // a fixed disk
    r.carry = false;
    pc.lastDiskStatus = statusOk;
    return true;
}

bool diskExtensionsCheck(PcMachine& pc, BiosRegisters& r)
{
    if (!isTracedDisk(r) || r.bx() != 0x55AA)
        return answer(pc, r, statusBadParameter);
    r.setBx(0xAA55);
    r.setCx(0x0007);  // packet calls, locking and ejecting, and the drive parameters call
    r.setAh(0x30);    // version 3.0
    r.carry = false;
    pc.lastDiskStatus = statusOk;
    return true;
}

bool diskExtendedParameters(PcMachine& pc, BiosRegisters& r)
{
    uint8_t header[2];
    const uint32_t at = PcMachine::linear(r.ds, r.si());
    if (!isTracedDisk(r) || !pc.readMemory(at, header, 2))
        return answer(pc, r, statusBadParameter);
    const unsigned size = header[0] | header[1] << 8;
    if (size < 0x1A)
        return answer(pc, r, statusBadParameter);
    // The disk's own geometry, not the translated one; valid when it reaches
    // the whole disk.
    const DiskGeometry& g = pc.disk.physicalGeometry();
    const bool reachesAll = pc.disk.sectorCount() <= (uint64_t)g.heads * g.sectorsPerTrack * 0x3FFF;
    uint8_t table[0x1E] = {};
    const unsigned answered = size >= 0x1E ? 0x1E : 0x1A;
    putLittleEndian(table + 0, answered, 2);
    putLittleEndian(table + 2, reachesAll ? 0x0002 : 0x0000, 2);
    putLittleEndian(table + 4, reachesAll ? g.cylinders : 0x3FFF, 4);
    putLittleEndian(table + 8, g.heads, 4);
    putLittleEndian(table + 12, g.sectorsPerTrack, 4);
    putLittleEndian(table + 16, pc.disk.sectorCount(), 8);
    putLittleEndian(table + 24, TraceDisk::bytesPerSector, 2);
    putLittleEndian(table + 26, 0xFFFFFFFFu, 4);  // no device parameter table
    pc.writeMemory(at, table, answered);
    return answer(pc, r, statusOk);
}

bool diskEmulationStatus(PcMachine& pc, BiosRegisters& r)
{
    // A hard disk, not a CD-ROM booted in disk emulation.
    return answer(pc, r, statusBadParameter);
}
