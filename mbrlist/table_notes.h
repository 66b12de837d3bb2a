// The lister's notes on standard error under the table, on Linux: what the
// listed sector is when it is not a plain partition table.
#ifndef MBRTOOLS_TABLE_NOTES_H
#define MBRTOOLS_TABLE_NOTES_H

#include "bootio_host.h"

// Each note that applies, as "PROGRAM: DISK: note": a sector without the boot
// signature, a file system's boot sector, or the protective entries of a GUID
// partition table. Nothing for a plain partition table.
void printTableNotes(const char* program, const BootRecord& bootRecord, const BootDisk& disk);

#endif
