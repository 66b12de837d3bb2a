// mbrvalid for Linux: mbrvalid [OPTION]... [DEVICE]
#include "change_program.h"
#include "mbrvalid.h"
#include "standard_streams.h"

// Describes mbrvalid as data, with its options, help text and validator, and passes that with the
// arguments to runChangeProgram, whose result is the exit status.
static const ProgramOption mbrvalidOptions[] = {
    {HostOption::backup, backupOptionHelp},
    {HostOption::dryRun, dryRunOptionHelp},
    {HostOption::json, jsonOptionHelp},
};

// The validator never refuses.
static const WriterProgram mbrvalidProgram = {
    {"mbrvalid",
     "Move the bootable entries that mbrinval invalidated in the partition table of a\n"
     "disk back into the normal layout, so that the disk boots again.",
     DiskAccess::change, false, "", mbrvalidOptions},
    validator,
    nullptr,
    WriterAim::startAgain,
};

int main(int argc, char** argv)
{
    // Comes first, so a failure here exits with 1 before the arguments are looked at.
    if (!openStandardStreams())
        return 1;
    return runChangeProgram(mbrvalidProgram, argc, argv);
}
