// What the Linux writers add for UEFI firmware, which ignores the boot
// indicators: the disk viewed under UEFI before and after the change, the
// hold of --uefi, and what they say of it.
#ifndef MBRTOOLS_UEFI_STEPS_H
#define MBRTOOLS_UEFI_STEPS_H

#include <stddef.h>

#include "bootio_host.h"
#include "change_flow.h"
#include "machine_start.h"
#include "uefi_view.h"

struct UefiSteps {
    bool viewed = false;
    UefiView after;  // the disk with the sector as it is to be written
    // The disk as read, viewed only when the firmware would not read the
    // GUID partition table after the change: whether the change hid it.
    bool beforeViewed = false;
    UefiView before;
    MachineStart machine;
    bool held = false;  // --uefi withheld the write
    bool unchanged = false;  // the sector stays as it was read
};

// Views the disk after the change (and before it, where the GUID partition
// table is at stake). With uefiStrict, a write (or a
// dry run's write) becomes a refusal when a PC that boots by UEFI would
// still start the disk, by the removable-media path or by a boot entry, or
// when that cannot be told. Returns the permit, changed or not.
WritePermit planUnderUefi(bool uefiStrict, const BootDisk& disk, const BootRecord& asRead,
                          const BootRecord& toWrite, WritePermit permit, UefiSteps& steps);

// Why --uefi withheld the write, for the line on standard error.
void explainUefiHold(const UefiSteps& steps, char* reason, size_t size);

// A dry run's line: "Under UEFI after the change: ...".
void reportUefiDryRun(const UefiSteps& steps);

// What a writer warns of under UEFI once the sector is written.
enum class UefiWarningKind {
    firmwareLosesGuidTable,  // mbrinval: the change hid the GUID partition table from the firmware
    stillStarts,             // mbrinval: a PC that boots by UEFI still starts the disk
    cannotTell,              // mbrinval: whether it does cannot be told
    startedThisMachine,      // both: this machine was started by UEFI from the disk
};

struct UefiWarning {
    UefiWarningKind kind;
    char text[8400];  // after "DISK: "
};

// After a write, in a dry run (which says "would"), or on a disk with
// nothing to change: for mbrinval (startNothing) that a PC that boots by
// UEFI still starts the disk, or that the change hid its GUID partition table
// from the firmware; for both, that this machine was started by UEFI from the
// disk. Returns how many, at most two.
int collectUefiWarnings(bool startNothing, bool dryRun, const UefiSteps& steps, UefiWarning warnings[2]);

#endif
