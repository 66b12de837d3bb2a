// The Linux writers' warnings, built in one place for both.
#include "change_warnings.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "quoted_name.h"
#include "sector_kind.h"
#include "standard_streams.h"

namespace {

// The attribute numbers parameters from 1: the format is the third and its arguments start at the
// fourth, so the compiler checks each call's arguments as it would printf's.
void add(ChangeWarnings& warnings, ChangeWarningKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Appends one formatted warning. The list has a fixed size: once it is full a further warning is
// dropped without notice, and a text too long for its item is cut by vsnprintf.
void add(ChangeWarnings& warnings, ChangeWarningKind kind, const char* format, ...)
{
    if (warnings.count == (int)(sizeof warnings.items / sizeof warnings.items[0]))
        return;
    ChangeWarning& warning = warnings.items[warnings.count++];
    warning.kind = kind;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(warning.text, sizeof warning.text, format, arguments);
    va_end(arguments);
}

// The kernel's answer to the request to re-read the table, when the user must
// know it.
void addKernelReread(const WriteRecord& record, ChangeWarnings& warnings)
{
    if (record.reread == KernelReread::busy)
        add(warnings, ChangeWarningKind::kernelKeepsOldTable,
            "the kernel still uses the old partition table (a partition is in use); it reads the "
            "new one at the next boot or after partx -u");
    else if (record.reread == KernelReread::failed)
        add(warnings, ChangeWarningKind::kernelRereadFailed,
            "the kernel could not re-read the partition table: %s%s", strerror(record.rereadError),
            record.rereadError == EINVAL ? " (it does not scan this device for partitions, as a loop device set "
                                           "up without partition scanning; partx -u tells it the new table)"
                                         : "");
}

// Compares the four entries as read and as they are to be written, so it works for a dry run as
// well as for a real write.
void addGuidPartitionTable(const WriteRecord& record, ChangeWarnings& warnings)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = record.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = record.toWrite.bootInfo.partEntry[i];
        // The changed boot indicator ties the warning to this run: a protective entry that was
        // already invalidated, and stays as it was, gives none.
        if (decodeEntry(after).type == guidProtectiveId &&
            entryLayout(after) == EntryLayout::invalidated &&
            after.bootIndicator != before.bootIndicator) {
            char text[256];
            snprintf(text, sizeof text, hiddenGuidTableFormat, i + 1);
            // The finished text goes through "%s", so that a percent sign in it is not taken for a
            // conversion.
            add(warnings, ChangeWarningKind::guidTableHidden, "%s", text);
        }
    }
}

// When the run ends, in the words of the warnings on its boot code.
enum class Moment {
    afterChange,       // written, or the disk held the new sector already
    wouldAfterChange,  // a dry run
    asItStands,        // nothing to change
};

// Why a code that started a partition from a table with no bootable entry
// did: measured when some entry is in the invalidated layout, else plain.
void explainWithoutBootFlag(const WriteRecord& record, char* why, size_t size)
{
    if (record.ruleMeasured)
        explainStillStarts(record.rule, (uint8_t)record.trace.partitionSystemId, why, size);
    else
        snprintf(why, size, "no entry has a boot flag, so it does not go by the boot indicators");
}

// Whether the disk boots is measured on the sector as written (or as it
// stands, or would be written), by its own boot code, not guessed from the
// system ids.
void addBootCode(const WriterProgram& writer, const WriteRecord& record, Moment moment,
                 ChangeWarnings& warnings)
{
    const BootTrace& trace = record.trace;
    const bool startsNothing = writer.aim == WriterAim::startNothing;
    if (trace.outcome == BootOutcome::undecided) {
        const char* verb = !startsNothing                     ? "starts"
                           : moment == Moment::wouldAfterChange ? "would still start"
                                                                : "still starts";
        add(warnings, ChangeWarningKind::cannotTell, "cannot tell whether its boot code %s a partition%s (%s)",
            verb, startsNothing ? "" : " again", trace.how);
    } else if (trace.outcome == BootOutcome::boots && startsNothing) {
        char partition[40];
        nameWhatStarted(trace, partition, sizeof partition);
        // Why, when it was measured: the rule by which the code picks an entry.
        char why[300] = "";
        if (moment == Moment::asItStands) {
            explainWithoutBootFlag(record, why, sizeof why);
            add(warnings, ChangeWarningKind::stillStarts,
                "its boot code still starts %s, and there is nothing to change: %s", partition, why);
            return;
        }
        if (record.ruleMeasured) {
            why[0] = ':';
            why[1] = ' ';
            explainStillStarts(record.rule, (uint8_t)trace.partitionSystemId, why + 2, sizeof why - 2);
        }
        add(warnings, ChangeWarningKind::stillStarts, "its boot code %s %s after the change%s",
            moment == Moment::wouldAfterChange ? "would still start" : "still starts", partition, why);
    } else if (trace.outcome == BootOutcome::stops && !startsNothing && moment == Moment::afterChange) {
        // The screen's text on one line: what the code said, else how it ended.
        char said[sizeof trace.screen];
        snprintf(said, sizeof said, "%s", trace.screen[0] ? trace.screen : trace.how);
        for (char& c : said)
            if (c != '\0' && (unsigned char)c < 0x20)
                c = ' ';
        add(warnings, ChangeWarningKind::startsNothing,
            "its boot code still starts no partition after the change: %s", said);
    }
}

// What a PC that boots by UEFI does, which the boot indicators do not decide.
void addUefi(const WriterProgram& writer, const WriteRecord& record, Moment moment, ChangeWarnings& warnings)
{
    UefiWarning found[2];
    const int count = collectUefiWarnings(writer.aim == WriterAim::startNothing,
                                          moment == Moment::wouldAfterChange, record.uefi, found);
    for (int k = 0; k < count; ++k) {
        static const ChangeWarningKind kinds[] = {
            ChangeWarningKind::uefiGuidTableHidden, ChangeWarningKind::uefiStillStarts,
            ChangeWarningKind::uefiCannotTell, ChangeWarningKind::uefiStartedThisMachine};
        add(warnings, kinds[(int)found[k].kind], "%s", found[k].text);
    }
}

// A sector that is no partition table, where the program's own line would
// not say so: with nothing to change (mbrvalid's "validated"), or a refusal.
void addNotPartitionTable(const ChangeResult& result, const BootDisk& disk, ChangeWarnings& warnings)
{
    if (!disk.wasRead ||
        (result.outcome != ChangeOutcome::nothingToDo && result.outcome != ChangeOutcome::refused))
        return;
    const FileSystemKind fileSystem = fileSystemOf(disk.sectorRead);
    if (!hasBootSignature(disk.sectorRead))
        add(warnings, ChangeWarningKind::notPartitionTable, "%s", missingSignatureText);
    else if (fileSystem != FileSystemKind::none)
        add(warnings, ChangeWarningKind::notPartitionTable, "%s, not a partition table",
            fileSystemSectorText(fileSystem));
}

void addBackupKept(const WriteOptions& options, const WriteRecord& record, ChangeWarnings& warnings)
{
    if (record.backupKept)
        add(warnings, ChangeWarningKind::backupKept,
            "the backup %s holds this sector already: kept as it is", QuotedName(options.backupPath).text);
}

// Boot flags that the invalidator passes over: those of logical partitions,
// which only boot code that walks the extended partition reads.
void addLogicalBootFlags(const WriterProgram& writer, const WriteRecord& record, ChangeWarnings& warnings)
{
    const LogicalBootFlags& logical = record.logical;
    if (writer.aim != WriterAim::startNothing || logical.count == 0)
        return;
    char numbers[64] = "";
    size_t length = 0;
    for (int i = 0; i < logical.listed && length < sizeof numbers; ++i)
        length += (size_t)snprintf(numbers + length, sizeof numbers - length, "%s%d",
                                   i == 0 ? "" : i + 1 == logical.count ? " and " : ", ", logical.numbers[i]);
    add(warnings, ChangeWarningKind::logicalBootFlag,
        "logical partition%s %s%s %s a boot flag, which %s does not change: boot code that starts logical "
        "partitions (a boot manager) may still start %s",
        logical.count == 1 ? "" : "s", numbers, logical.listed < logical.count ? " and more" : "",
        logical.count == 1 ? "has" : "have", writer.program.name, logical.count == 1 ? "it" : "them");
}

// Decides only the "warning: " prefix. A kind not listed here is printed as news, so a new
// dangerous kind has to be added.
bool isDanger(ChangeWarningKind kind)
{
    return kind == ChangeWarningKind::guidTableHidden || kind == ChangeWarningKind::stillStarts ||
           kind == ChangeWarningKind::startsNothing || kind == ChangeWarningKind::uefiGuidTableHidden ||
           kind == ChangeWarningKind::uefiStillStarts;
}

}  // namespace

void collectChangeWarnings(const WriterProgram& writer, const ChangeResult& result,
                           const WriteOptions& options, const WriteRecord& record,
                           const BootDisk& disk, ChangeWarnings& warnings)
{
    warnings.count = 0;
    addNotPartitionTable(result, disk, warnings);
    addBackupKept(options, record, warnings);
    addLogicalBootFlags(writer, record, warnings);
    const bool dryRun = result.outcome == ChangeOutcome::withheld && options.request.dryRun;
    Moment moment;
    if (record.prepared && result.outcome == ChangeOutcome::written)
        moment = Moment::afterChange;
    else if (record.prepared && dryRun)
        moment = Moment::wouldAfterChange;
    else if (record.traced && result.outcome == ChangeOutcome::nothingToDo)
        moment = Moment::asItStands;
    else
        return;
    if (moment != Moment::asItStands) {
        addKernelReread(record, warnings);
        addGuidPartitionTable(record, warnings);
    }
    // mbrvalid's dry run says what the boot code would do in its report only.
    if (moment != Moment::afterChange && writer.aim != WriterAim::startNothing)
        return;
    // What --strict or --uefi refused for, the reason says already.
    const bool heldForBootCode = record.planned && record.plan.reason != HoldReason::none &&
                                 record.plan.reason != HoldReason::notWritable;
    if (!heldForBootCode)
        addBootCode(writer, record, moment, warnings);
    if (!record.uefi.held)
        addUefi(writer, record, moment, warnings);
}

void printChangeWarnings(const HostProgram& program, const BootDisk& disk,
                         const ChangeWarnings& warnings, bool beforeLine)
{
    const QuotedName name(disk.path);
    for (int i = 0; i < warnings.count; ++i) {
        const ChangeWarning& warning = warnings.items[i];
        if ((warning.kind == ChangeWarningKind::notPartitionTable) != beforeLine)
            continue;
        printError("%s: %s%s: %s\n", program.name, isDanger(warning.kind) ? "warning: " : "",
                   name.text, warning.text);
    }
}

const char* changeWarningName(ChangeWarningKind kind)
{
    switch (kind) {
    case ChangeWarningKind::notPartitionTable:
        return "not_partition_table";
    case ChangeWarningKind::backupKept:
        return "backup_kept";
    case ChangeWarningKind::logicalBootFlag:
        return "logical_boot_flag";
    case ChangeWarningKind::kernelKeepsOldTable:
        return "kernel_keeps_old_table";
    case ChangeWarningKind::kernelRereadFailed:
        return "kernel_reread_failed";
    case ChangeWarningKind::guidTableHidden:
        return "guid_table_hidden";
    case ChangeWarningKind::stillStarts:
        return "still_starts";
    case ChangeWarningKind::cannotTell:
        return "cannot_tell";
    case ChangeWarningKind::startsNothing:
        return "starts_nothing";
    case ChangeWarningKind::uefiGuidTableHidden:
        return "uefi_guid_table_hidden";
    case ChangeWarningKind::uefiStillStarts:
        return "uefi_still_starts";
    case ChangeWarningKind::uefiCannotTell:
        return "uefi_cannot_tell";
    case ChangeWarningKind::uefiStartedThisMachine:
        return "uefi_started_this_machine";
    }
    return "";
}
