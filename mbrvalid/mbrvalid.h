// The validator's work, the same in both builds.
#ifndef MBRTOOLS_MBRVALID_H
#define MBRTOOLS_MBRVALID_H

#include "bootio.h"

// Moves every bootable entry back into the normal layout and writes the boot
// record back when any entry was in the invalidated layout. Returns the exit
// status: 0 when the sector was written or there was nothing to do, 1 on a
// failure.
int validateBootRecord(BootDisk& disk);

#endif
