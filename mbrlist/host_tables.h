// The lister's Linux output forms besides the DOS bytes.
#ifndef MBRTOOLS_HOST_TABLES_H
#define MBRTOOLS_HOST_TABLES_H

#include "bootio_host.h"

// The table as lines of text in the locale's character set. The two sector
// columns widen, for the whole table, to the widest value.
void printTextTable(const BootRecord& bootRecord, const BootDisk& disk);

// The disk and its four entries as one JSON object.
void printJsonTable(const BootRecord& bootRecord, const BootDisk& disk);

// Prints nothing: the DOS program's "Error reading boot record - rc = -1"
// means nothing on Linux, where the reason on standard error says why the
// read failed (and --json prints its object). Only --raw keeps the line.
void leaveReadFailureToTheReason(int rc);

#endif
