// The geometry a PC BIOS gives a disk, and the one its table was written for.
// The reference PC is QEMU's IDE disk under SeaBIOS: QEMU guesses the disk's
// own geometry (hw/block/hd-geometry.c), and SeaBIOS chooses a translation
// and the geometry its CHS calls work in (setup_translation, src/block.c).
#ifndef MBRTOOLS_TRACE_PC_DISK_GEOMETRY_H
#define MBRTOOLS_TRACE_PC_DISK_GEOMETRY_H

#include <stdint.h>

struct DiskGeometry {
    unsigned cylinders, heads, sectorsPerTrack;
};

// What the firmware's disk reports (its physical geometry, function 48h) and
// the translated geometry that its CHS calls (02h, 08h, 15h) work in.
struct BiosGeometry {
    DiskGeometry physical;
    DiskGeometry logical;
};

// A sector addressed by cylinder, head and sector, as CX and DH carry it.
struct ChsAddress {
    unsigned cylinder, head, sector;
};

// CL bits 6-7 are bits 8-9 of the cylinder, CH its low byte.
ChsAddress chsFromRegisters(uint16_t cx, uint8_t dh);

// The sector that address names on a disk of this geometry; false when the
// head or sector does not exist there. The cylinder is not bounded.
bool chsToLba(const DiskGeometry& geometry, const ChsAddress& address, uint64_t* lba);

// How the BIOS maps its CHS calls onto the disk's own geometry.
enum class Translation { none, large, lba };

// QEMU's guess of the disk's own geometry, and the translation it asks the
// BIOS for: the heads and sectors that a partition entry ends on when that
// gives at most 16 heads; else 16 heads of 63 sectors by size.
DiskGeometry guessDiskGeometry(uint64_t sectorCount, const uint8_t sector0[512], Translation* translation);

// The geometry of the BIOS's CHS calls under a translation.
DiskGeometry translateGeometry(const DiskGeometry& physical, Translation translation, uint64_t sectorCount);

// The geometry the reference PC (QEMU's IDE disk under SeaBIOS) gives a disk
// of this size with this boot sector. The disk takes the heads and sectors
// that a partition entry ends on when that gives at most 16 heads, else 16
// heads of 63 sectors by size; the BIOS then translates: none, doubling the
// heads while there are more than 1024 cylinders, or for a disk that
// needs it (past 504 MiB with no such table) the LBA-assisted geometry of 63
// sectors and 16 to 255 heads that every BIOS since the mid-1990s reports.
BiosGeometry biosGeometry(uint64_t sectorCount, const uint8_t sector0[512]);

// The heads and sectors per track that the table's CHS fields were written
// for: the first common geometry under which every used entry's CHS fields
// (other than the 1023/254/63 of a sector past their reach) name the sector
// its LBA fields do; else the one the first entry's end implies, if it ends
// on a cylinder. False when the fields imply nothing.
bool tableGeometry(const uint8_t sector0[512], DiskGeometry* geometry);

#endif
