// The backup of the boot record as it was read, made whole before it has a name.
#ifndef MBRTOOLS_BACKUP_FILE_H
#define MBRTOOLS_BACKUP_FILE_H

#include <stddef.h>

#include "bootio_host.h"

// Saves the sector to a new file at path: it appears under that name only once
// its 512 bytes are on stable storage, and an existing file is never replaced.
// An existing regular file of exactly those 512 bytes (a backup made by an
// earlier run of the same cycle) that is not the disk itself (diskFd) is
// kept as the backup instead, flushed, and *kept set. Returns false with the
// reason when there is no whole backup; then there is no file at path that
// this call made.
bool saveBackup(const char* path, const BootRecord& sector, int diskFd, bool* kept, char* reason,
                size_t reasonSize);

#endif
