// The Linux writers' warnings, built in one place for both.
#include "change_warnings.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "quoted_name.h"
#include "sector_kind.h"
#include "standard_streams.h"

namespace {

void add(ChangeWarnings& warnings, ChangeWarningKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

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
            "the kernel could not re-read the partition table: %s", strerror(record.rereadError));
}

void addGuidPartitionTable(const WriteRecord& record, ChangeWarnings& warnings)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = record.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = record.toWrite.bootInfo.partEntry[i];
        if (decodeEntry(after).type == guidProtectiveId &&
            entryLayout(after) == EntryLayout::invalidated &&
            after.bootIndicator != before.bootIndicator) {
            char text[256];
            snprintf(text, sizeof text, hiddenGuidTableFormat, i + 1);
            add(warnings, ChangeWarningKind::guidTableHidden, "%s", text);
        }
    }
}

// Whether the disk boots is measured on the sector as written, by its own
// boot code, not guessed from the system ids.
void addBootCode(const WriterProgram& writer, const WriteRecord& record, ChangeWarnings& warnings)
{
    const BootTrace& trace = record.trace;
    if (trace.outcome == BootOutcome::undecided) {
        const bool startsNothing = writer.aim == WriterAim::startNothing;
        add(warnings, ChangeWarningKind::cannotTell,
            "cannot tell whether its boot code %s a partition%s (%s)",
            startsNothing ? "still starts" : "starts", startsNothing ? "" : " again", trace.how);
    } else if (trace.outcome == BootOutcome::boots && writer.aim == WriterAim::startNothing) {
        char partition[40];
        nameWhatStarted(trace, partition, sizeof partition);
        // Why, when it was measured: the rule by which the code picks an entry.
        char why[300] = "";
        if (record.ruleMeasured) {
            why[0] = ':';
            why[1] = ' ';
            explainStillStarts(record.rule, (uint8_t)trace.partitionSystemId, why + 2,
                               sizeof why - 2);
        }
        add(warnings, ChangeWarningKind::stillStarts,
            "its boot code still starts %s after the change%s", partition, why);
    } else if (trace.outcome == BootOutcome::stops && writer.aim == WriterAim::startAgain) {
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
void addUefi(const WriterProgram& writer, const WriteRecord& record, ChangeWarnings& warnings)
{
    UefiWarning found[2];
    const int count = collectUefiWarnings(writer.aim == WriterAim::startNothing, record.uefi, found);
    for (int k = 0; k < count; ++k) {
        static const ChangeWarningKind kinds[] = {
            ChangeWarningKind::uefiGuidTableHidden, ChangeWarningKind::uefiStillStarts,
            ChangeWarningKind::uefiCannotTell, ChangeWarningKind::uefiStartedThisMachine};
        add(warnings, kinds[(int)found[k].kind], "%s", found[k].text);
    }
}

bool isDanger(ChangeWarningKind kind)
{
    return kind == ChangeWarningKind::guidTableHidden || kind == ChangeWarningKind::stillStarts ||
           kind == ChangeWarningKind::startsNothing || kind == ChangeWarningKind::uefiGuidTableHidden ||
           kind == ChangeWarningKind::uefiStillStarts;
}

}  // namespace

void collectChangeWarnings(const WriterProgram& writer, const ChangeResult& result,
                           const WriteOptions& options, const WriteRecord& record,
                           ChangeWarnings& warnings)
{
    warnings.count = 0;
    if (!record.prepared)
        return;
    const bool dryRun = result.outcome == ChangeOutcome::withheld && options.request.dryRun;
    if (result.outcome != ChangeOutcome::written && !dryRun)
        return;
    addKernelReread(record, warnings);
    addGuidPartitionTable(record, warnings);
    // A dry run says what the boot code would start, and what UEFI would, in its report.
    if (!dryRun) {
        addBootCode(writer, record, warnings);
        addUefi(writer, record, warnings);
    }
}

void printChangeWarnings(const HostProgram& program, const BootDisk& disk,
                         const ChangeWarnings& warnings)
{
    const QuotedName name(disk.path);
    for (int i = 0; i < warnings.count; ++i) {
        const ChangeWarning& warning = warnings.items[i];
        printError("%s: %s%s: %s\n", program.name, isDanger(warning.kind) ? "warning: " : "",
                   name.text, warning.text);
    }
}

const char* changeWarningName(ChangeWarningKind kind)
{
    switch (kind) {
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
