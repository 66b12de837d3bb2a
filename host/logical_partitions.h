// The boot flags of logical partitions: the extended partition's chain of
// boot records, walked as Linux walks it to number them (5, 6, ...).
#ifndef MBRTOOLS_LOGICAL_PARTITIONS_H
#define MBRTOOLS_LOGICAL_PARTITIONS_H

#include "bootio.h"

struct LogicalBootFlags {
    int numbers[4];  // the first of them, as Linux and fdisk number them
    int listed = 0;  // how many numbers are there
    int count = 0;   // how many logical partitions have a boot flag in all
};

// Reads, through fd, the extended boot records of the first extended
// partition of sector (system id 05h, 0Fh or 85h in either layout), at most a
// few hundred, each further on the disk than the one before, and finds the
// logical partitions whose boot indicator is 80h. A chain that breaks off (a
// read that fails, a record without the boot signature, a link that leads
// back or out of the extended partition) ends the walk there.
LogicalBootFlags findLogicalBootFlags(int fd, const BootRecord& sector);

#endif
