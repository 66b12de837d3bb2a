// The Linux writers' warnings after a write, built in one place for both.
#include "change_warnings.h"

#include <stdio.h>
#include <string.h>

#include "quoted_name.h"
#include "standard_streams.h"

namespace {

// The kernel's answer to the request to re-read the table, when the user must
// know it.
void reportKernelReread(const HostProgram& program, const char* disk, const WriteRecord& record)
{
    if (record.reread == KernelReread::busy)
        printError("%s: %s: the kernel still uses the old partition table (a partition is in use); "
                   "it reads the new one at the next boot or after partx -u\n",
                   program.name, disk);
    else if (record.reread == KernelReread::failed)
        printError("%s: %s: the kernel could not re-read the partition table: %s\n", program.name,
                   disk, strerror(record.rereadError));
}

// Linux and the partitioning tools find a GUID partition table only behind a
// protective entry of system id EEh in byte 4; the swap moves it to byte 0.
void warnOfGuidPartitionTable(const HostProgram& program, const char* disk,
                              const WriteRecord& record)
{
    for (int i = 0; i < 4; ++i) {
        const PartitionEntry& before = record.asRead.bootInfo.partEntry[i];
        const PartitionEntry& after = record.toWrite.bootInfo.partEntry[i];
        if (decodeEntry(after).type == guidProtectiveId &&
            entryLayout(after) == EntryLayout::invalidated &&
            after.bootIndicator != before.bootIndicator)
            printError("%s: warning: %s: partition %d is the protective entry of a GUID partition "
                       "table; until mbrvalid runs, Linux and partitioning tools see no GUID "
                       "partition table on this disk\n",
                       program.name, disk, i + 1);
    }
}

// Whether the disk boots is measured on the sector as written, by its own
// boot code, not guessed from the system ids.
void warnOfBootCode(const WriterProgram& writer, const char* disk, const WriteRecord& record)
{
    const BootTrace& trace = record.trace;
    const char* name = writer.program.name;
    if (trace.outcome == BootOutcome::undecided) {
        const bool startsNothing = writer.aim == WriterAim::startNothing;
        printError("%s: %s: cannot tell whether its boot code %s a partition%s (%s)\n", name, disk,
                   startsNothing ? "still starts" : "starts", startsNothing ? "" : " again",
                   trace.how);
    } else if (trace.outcome == BootOutcome::boots && writer.aim == WriterAim::startNothing) {
        char partition[40];
        nameStartedPartition(trace, partition, sizeof partition);
        // Why, when it was measured: the rule by which the code picks an entry.
        char why[300] = "";
        if (record.ruleMeasured) {
            why[0] = ':';
            why[1] = ' ';
            explainStillStarts(record.rule, (uint8_t)trace.partitionSystemId, why + 2,
                               sizeof why - 2);
        }
        printError("%s: warning: %s: its boot code still starts %s after the change%s\n", name,
                   disk, partition, why);
    } else if (trace.outcome == BootOutcome::stops && writer.aim == WriterAim::startAgain) {
        // The screen's text on one line: what the code said, else how it ended.
        char said[sizeof trace.screen];
        snprintf(said, sizeof said, "%s", trace.screen[0] ? trace.screen : trace.how);
        for (char& c : said)
            if (c != '\0' && (unsigned char)c < 0x20)
                c = ' ';
        printError("%s: warning: %s: its boot code still starts no partition after the change: "
                   "%s\n",
                   name, disk, said);
    }
}

}  // namespace

void warnAfterChange(const WriterProgram& writer, const BootDisk& disk, const WriteRecord& record)
{
    const QuotedName name(disk.path);
    reportKernelReread(writer.program, name.text, record);
    warnOfGuidPartitionTable(writer.program, name.text, record);
    if (record.prepared) {
        warnOfBootCode(writer, name.text, record);
        warnUnderUefi(writer.program.name, name.text, writer.aim == WriterAim::startNothing, record.uefi);
    }
}
