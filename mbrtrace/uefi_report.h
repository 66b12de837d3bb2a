// What mbrtrace says of a disk under UEFI: one line of text (and one more
// when this machine was started from the disk by UEFI), or the "uefi" object
// of its JSON.
#ifndef MBRTOOLS_UEFI_REPORT_H
#define MBRTOOLS_UEFI_REPORT_H

#include "machine_start.h"
#include "uefi_view.h"

struct UefiReport {
    UefiView view;
    MachineStart machine;
};

// "DISK: under UEFI: ..." for the disk's name as quoted for the line.
void printUefiText(const char* quotedDisk, const UefiReport& report);

// "uefi": {...} as a member of the trace's object, without a separator.
void putUefiJson(const UefiReport& report);

// The line on this machine: "this machine was started by UEFI from this
// disk (...): the boot indicators do not decide whether it starts again".
void describeMachineStart(const MachineStart& machine, char* text, size_t size);

#endif
