// The DOS disk layer: drive 80h is reached through the BIOS, so the disk holds
// nothing of its own.
#ifndef MBRTOOLS_BOOTIO_DOS_H
#define MBRTOOLS_BOOTIO_DOS_H

#include "bootio.h"

struct BootDisk {};

#endif
