// mbrinval for Linux: mbrinval [OPTION]... [DEVICE]
#include "change_program.h"
#include "mbrinval.h"
#include "standard_streams.h"

// Describes the invalidator as data for the shared change program: the options it takes, its help
// text, the change to make and the aim to start nothing. The main function only makes sure of the
// standard streams and then hands this description over.
static const ProgramOption mbrinvalOptions[] = {
    {HostOption::backup, backupOptionHelp},
    {HostOption::dryRun, dryRunOptionHelp},
    {HostOption::json, jsonOptionHelp},
    {HostOption::strict, "end with status 0 only when the boot code, run on the\n"
                         "sector the disk is left with, starts no partition;\n"
                         "else write nothing"},
    {HostOption::uefi, "as --strict, and also only when a PC that boots by\n"
                       "UEFI would then start nothing from the disk either"},
};

// The refusal text is a printf format that takes the partition number and then the system id.
static const WriterProgram mbrinvalProgram = {
    {"mbrinval",
     "Invalidate every bootable entry of the partition table in the boot record of a\n"
     "disk, so that its boot code finds no partition to start.",
     DiskAccess::change, false, "", mbrinvalOptions},
    invalidator,
    "partition %d is bootable with system id %02Xh, which reads as a normal entry once swapped: "
    "nothing written",
    WriterAim::startNothing,
};

int main(int argc, char** argv)
{
    // Ends without a message, as standard error may be the very stream that could not be opened.
    if (!openStandardStreams())
        return 1;
    return runChangeProgram(mbrinvalProgram, argc, argv);
}
