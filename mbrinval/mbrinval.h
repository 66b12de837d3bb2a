// The invalidator's work, the same in both builds.
#ifndef MBRTOOLS_MBRINVAL_H
#define MBRTOOLS_MBRINVAL_H

#include "bootio.h"

// Moves every bootable entry into the invalidated layout and writes the boot
// record back. Returns the exit status: 0 when the sector was written or
// there was nothing to do, 1 on a failure or a refusal.
int invalidateBootRecord(BootDisk& disk);

#endif
