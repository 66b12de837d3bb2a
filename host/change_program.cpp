// A Linux writer's run, from the command line to the exit status.
#include "change_program.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "caught_output.h"
#include "change_json.h"
#include "change_steps_host.h"
#include "change_warnings.h"
#include "command_line.h"
#include "sector_kind.h"
#include "standard_streams.h"

const char backupOptionHelp[] = "before writing, save the boot record as it was read\n"
                                "to FILE, which must be new or hold that sector already";
const char dryRunOptionHelp[] = "do all but the backup and the write: say which entries\n"
                                "would change and what the boot code would then start";
const char jsonOptionHelp[] = "report the run as one JSON object: the entries before\n"
                              "and after, what was written, the traces, the warnings";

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
        snprintf(reason, size, "%s", missingSignatureText);
        break;
    case ChangeOutcome::notPartitionTable:
        snprintf(reason, size, "%s", fileSystemSectorText(result.fileSystem));
        break;
    case ChangeOutcome::nothingToDo:
    case ChangeOutcome::writeFailed:
    case ChangeOutcome::withheld:
        explainHold(record, disk, reason, size);
        break;
    default:
        break;
    }
}

// The shared flow's line is the DOS program's: "Error reading boot record -
// rc = -1" and "Error updating boot record - rc = -1" mean nothing here, where
// the reason on standard error says what failed.
static bool isFailure(const ChangeResult& result)
{
    return result.outcome == ChangeOutcome::readFailed || result.outcome == ChangeOutcome::writeFailed;
}

// The run's end on standard output and standard error, in text: a note that
// the sector is no partition table, the flow's line, the dry run's report and
// that it was one, and the warnings.
static void reportInText(const WriterProgram& writer, const BootDisk& disk, const ChangeResult& result,
                         const WriteOptions& options, const WriteRecord& record,
                         const ChangeWarnings& warnings, const char* line)
{
    printChangeWarnings(writer.program, disk, warnings, true);
    if (!isFailure(result))
        fputs(line, stdout);
    if (result.outcome == ChangeOutcome::withheld && options.request.dryRun)
        reportDryRun(record);
    if (options.request.dryRun && !isFailure(result))
        printf("Dry run - nothing written\n");
    printChangeWarnings(writer.program, disk, warnings, false);
}

// The run's end in JSON: the object, with the warnings also on standard
// error, a failed run's too.
static void reportInJson(const ChangeReport& report)
{
    printChangeWarnings(report.writer.program, report.disk, report.warnings, true);
    printChangeWarnings(report.writer.program, report.disk, report.warnings, false);
    printChangeJson(report);
}

int runChangeProgram(const WriterProgram& writer, int argc, char** argv)
{
    const HostProgram& program = writer.program;
    HostOptions options;
    int status = 0;
    if (!parseCommandLine(program, argc, argv, &options, &status))
        return status;
    const bool json = options.format == OutputFormat::json;
    BootDisk disk;
    if (!openChosenDisk(program, options.device, disk, &status))
        return status;
    WriteOptions writeOptions;
    writeOptions.backupPath = options.backupPath;
    writeOptions.request.dryRun = options.dryRun;
    writeOptions.request.strict = options.strict || options.uefi;
    writeOptions.uefi = options.uefi;
    writeOptions.traceSectorRead = json;
    writeOptions.traceNothingToDo = writer.aim == WriterAim::startNothing;
    writeOptions.noteLogicalBootFlags = writer.aim == WriterAim::startNothing;
    WriteRecord record;
    HostSteps steps = {writeOptions, record};
    const ChangeOperations operations = hostChangeOperations(steps);
    // The flow prints the DOS program's line: it is caught, to go into a JSON
    // run's object, or in text after what must come before it, unless the run
    // failed.
    CaughtOutput caught;
    if (!caught.start()) {
        printError("%s: cannot keep the report in memory: %s\n", program.name, strerror(errno));
        closeBootDisk(disk);
        return 1;
    }
    ChangeResult result = runChange(disk, writer.changer, operations);
    caught.stop();
    discardUnusedBackup(steps, disk);
    checkNothingToDo(steps, disk, result);

    // From here on standard output carries the report of what was done: a
    // reader that went away must not end the run before it says so.
    signal(SIGPIPE, SIG_IGN);
    ChangeWarnings warnings;
    collectChangeWarnings(writer, result, writeOptions, record, disk, warnings);
    char reason[sizeof record.backupFailure];
    explainChange(writer, result, record, disk, reason, sizeof reason);
    if (json)
        reportInJson({writer, disk, result, writeOptions, record, warnings,
                      isFailure(result) ? "" : caught.text(),
                      result.status == 0 ? "" : reason[0] != '\0' ? reason : disk.reason,
                      result.status});
    else
        reportInText(writer, disk, result, writeOptions, record, warnings, caught.text());
    const bool diskChanged = result.outcome == ChangeOutcome::written && record.changed;
    return finishRun(program, disk, result.status, reason, diskChanged);
}
