// The writers' flow: read, decide, check, write, report. The only place that
// prints the writers' messages.
#include "change_flow.h"

#include <stdio.h>

const ChangeOperations noChangeOperations = {nullptr, nullptr, nullptr};

// Everything after the read: decide, check, write. Returns the outcome.
static ChangeOutcome decideCheckAndWrite(BootDisk& disk, const Changer& changer,
                                         const ChangeOperations& operations,
                                         const BootRecord& asRead, ChangeResult& result)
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

    WritePermit permit = WritePermit::write;
    if (operations.prepareWrite)
        permit = operations.prepareWrite(operations.context, disk, asRead, bootRecord);
    if (permit == WritePermit::withheld)
        result.status = 0;
    if (permit == WritePermit::withheld || permit == WritePermit::withheldFailing)
        return ChangeOutcome::withheld;
    if (permit != WritePermit::write || BOOTIO(disk, writeSector, &bootRecord) != 0)
        return ChangeOutcome::writeFailed;
    if (operations.completeWrite && operations.completeWrite(operations.context, disk) != 0)
        return ChangeOutcome::writeFailed;
    return ChangeOutcome::written;
}

ChangeResult runChange(BootDisk& disk, const Changer& changer, const ChangeOperations& operations)
{
    ChangeResult result = {ChangeOutcome::readFailed, {Decision::nothingToDo, -1, 0},
                           FileSystemKind::none, 1};
    BootRecord asRead;
    if (BOOTIO(disk, readSector, &asRead) == 0)
        result.outcome = decideCheckAndWrite(disk, changer, operations, asRead, result);

    // BOOTIO and the step after the write answer 0 or -1: an error's rc is -1.
    switch (result.outcome) {
    case ChangeOutcome::readFailed:
        printf("Error reading boot record - rc = -1\n");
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
        printf("Error updating boot record - rc = -1\n");
        break;
    case ChangeOutcome::written:
        printf("%s", changer.changedMessage);
        break;
    }
    if (result.outcome == ChangeOutcome::nothingToDo || result.outcome == ChangeOutcome::written)
        result.status = 0;
    return result;
}
