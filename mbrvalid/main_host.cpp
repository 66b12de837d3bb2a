// mbrvalid for Linux: mbrvalid [OPTION]... [DEVICE]
#include <stdio.h>

#include "change_program.h"
#include "mbrvalid.h"
#include "quoted_name.h"

static const HostProgram mbrvalidProgram = {
    "mbrvalid",
    "Move the bootable entries that mbrinval invalidated in the partition table of a\n"
    "disk back into the normal layout, so that the disk boots again.",
    true};

// The table is back, but that is no promise that the disk boots: its own boot
// code, run on the sector as written, says.
static void warnOfNoBoot(const HostProgram& program, const BootDisk& disk, const ChangeSteps& steps)
{
    if (!steps.traced || steps.trace.outcome != BootOutcome::stops)
        return;
    // The screen's text on one line: what the code said, else how it ended.
    char said[sizeof steps.trace.screen];
    snprintf(said, sizeof said, "%s", steps.trace.screen[0] ? steps.trace.screen : steps.trace.how);
    for (char& c : said)
        if (c != '\0' && (unsigned char)c < 0x20)
            c = ' ';
    fprintf(stderr, "%s: warning: %s: its boot code still starts no partition after the change: %s\n",
            program.name, QuotedName(disk.path).text, said);
}

int main(int argc, char** argv)
{
    return runChangeProgram(mbrvalidProgram, validator, warnOfNoBoot, argc, argv);
}
