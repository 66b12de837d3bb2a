// The writers' flow: read, decide, check, write, report. The only place that
// prints the writers' messages.
#include "change_flow.h"

#include <stdio.h>

// Everything after the read: decide, check, write. Returns the outcome, and
// leaves in *rc the status that an error message prints.
static ChangeOutcome decideCheckAndWrite(BootDisk& disk, const Changer& changer,
                                         ChangeSteps& steps, const BootRecord& asRead,
                                         ChangeResult& result, int* rc)
{
    BootRecord bootRecord = asRead;
    result.decision = changer.decide(bootRecord);
    if (result.decision.decision == Decision::nothingToDo)
        return ChangeOutcome::nothingToDo;
    if (result.decision.decision == Decision::refused)
        return ChangeOutcome::refused;

    // A sector without the signature, or one that a file system wrote, is no
    // partition table: its bytes 446 to 509 are not entries to swap.
    if (!hasBootSignature(asRead))
        return ChangeOutcome::signatureMissing;
    result.fileSystem = fileSystemOf(asRead);
    if (result.fileSystem != FileSystemKind::none)
        return ChangeOutcome::notPartitionTable;

    WritePermit permit = prepareWrite(steps, disk, asRead, bootRecord);
    if (permit == WritePermit::withheld)
        return ChangeOutcome::withheld;
    *rc = permit == WritePermit::write ? BOOTIO(disk, writeSector, &bootRecord) : -1;
    if (*rc == 0)
        *rc = completeWrite(steps, disk);
    return *rc == 0 ? ChangeOutcome::written : ChangeOutcome::writeFailed;
}

ChangeResult runChange(BootDisk& disk, const Changer& changer, ChangeSteps& steps)
{
    ChangeResult result = {ChangeOutcome::readFailed, {Decision::nothingToDo, -1, 0},
                           FileSystemKind::none};
    BootRecord asRead;
    int rc = BOOTIO(disk, readSector, &asRead);
    if (rc == 0)
        result.outcome = decideCheckAndWrite(disk, changer, steps, asRead, result, &rc);

    switch (result.outcome) {
    case ChangeOutcome::readFailed:
        printf("Error reading boot record - rc = %d\n", rc);
        break;
    case ChangeOutcome::nothingToDo:
        printf("%s", changer.nothingToDoMessage);
        break;
    case ChangeOutcome::refused:
        printf(changer.refusedFormat, result.decision.refusedEntry + 1,
               (unsigned)result.decision.refusedId);
        break;
    case ChangeOutcome::signatureMissing:
        printf("Boot record lacks signature 55AAh - nothing written\n");
        break;
    case ChangeOutcome::notPartitionTable:
        printf("Boot record is not a partition table - nothing written\n");
        break;
    case ChangeOutcome::withheld:
        break;
    case ChangeOutcome::writeFailed:
        printf("Error updating boot record - rc = %d\n", rc);
        break;
    case ChangeOutcome::written:
        printf("%s", changer.changedMessage);
        break;
    }
    return result;
}

int changeExitStatus(const ChangeResult& result)
{
    switch (result.outcome) {
    case ChangeOutcome::nothingToDo:
    case ChangeOutcome::withheld:
    case ChangeOutcome::written:
        return 0;
    default:
        return 1;
    }
}
