// A Linux writer's run, from the command line to the exit status.
#include "change_program.h"

#include <stdio.h>

#include "change_steps_host.h"
#include "change_warnings.h"
#include "command_line.h"

const char backupOptionHelp[] = "before writing, save the boot record as it was read\n"
                                "to FILE, which must not exist yet";
const char dryRunOptionHelp[] = "do all but the backup and the write: say which entries\n"
                                "would change and what the boot code would then start";

static const char* layoutName(const PartitionEntry& part)
{
    return entryLayout(part) == EntryLayout::normal ? "normal" : "invalidated";
}

// What a dry run found: each entry that would change, and what the boot code
// would start once it had.
static void reportDryRun(const WriteRecord& record)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = record.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = record.toWrite.bootInfo.partEntry[i];
        if (before.bootIndicator != after.bootIndicator || before.systemId != after.systemId)
            printf("Partition %d (system id %02Xh): %s layout -> %s layout\n", i + 1,
                   (unsigned)decodeEntry(after).type, layoutName(before), layoutName(after));
    }
    char described[sizeof record.trace.screen + 512];
    describeBootTrace(record.trace, described, sizeof described);
    printf("Boot code after the change: %s\n", described);
    if (record.ruleMeasured) {
        describeBootRule(record.rule, described, sizeof described);
        printf("B%s\n", described + 1);  // "boot code NAME: it ..." as a sentence
    }
    reportUefiDryRun(record.uefi);
    printf("Dry run - nothing written\n");
}

static const char* fileSystemReason(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::fat:
        return "a FAT file system boot sector";
    case FileSystemKind::ntfs:
        return "an NTFS boot sector";
    case FileSystemKind::exfat:
        return "an exFAT boot sector";
    default:
        return "a file system boot sector";
    }
}

// Why a writer's run failed or refused, for the line on standard error; empty
// when the disk layer already said why.
static void explainChange(const WriterProgram& writer, const ChangeResult& result,
                          const WriteRecord& record, const BootDisk& disk, char* reason,
                          size_t size)
{
    reason[0] = '\0';
    switch (result.outcome) {
    case ChangeOutcome::refused:
        if (writer.refusalReasonFormat)
            snprintf(reason, size, writer.refusalReasonFormat, result.decision.refusedEntry + 1,
                     (unsigned)result.decision.refusedId);
        break;
    case ChangeOutcome::signatureMissing:
        snprintf(reason, size, "no boot signature 55AAh in bytes 510 and 511: not a partition table");
        break;
    case ChangeOutcome::notPartitionTable:
        snprintf(reason, size, "%s", fileSystemReason(result.fileSystem));
        break;
    case ChangeOutcome::writeFailed:
    case ChangeOutcome::withheld:
        explainHold(record, disk, reason, size);
        break;
    default:
        break;
    }
}

int runChangeProgram(const WriterProgram& writer, int argc, char** argv)
{
    const HostProgram& program = writer.program;
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(program, argc, argv, &options, &status))
        return status;
    BootDisk disk;
    if (!openChosenDisk(program, options.device, disk, &status))
        return status;
    WriteOptions writeOptions;
    writeOptions.backupPath = options.backupPath;
    writeOptions.request.dryRun = options.dryRun;
    writeOptions.request.strict = options.strict || options.uefi;
    writeOptions.uefi = options.uefi;
    WriteRecord record;
    HostSteps steps = {writeOptions, record};
    const ChangeOperations operations = hostChangeOperations(steps);
    const ChangeResult result = runChange(disk, writer.changer, operations);
    if (result.outcome == ChangeOutcome::withheld && writeOptions.request.dryRun)
        reportDryRun(record);
    if (result.outcome == ChangeOutcome::written)
        warnAfterChange(writer, disk, record);
    char reason[sizeof record.backupFailure];
    explainChange(writer, result, record, disk, reason, sizeof reason);
    return finishRun(program, disk, result.status, reason);
}
